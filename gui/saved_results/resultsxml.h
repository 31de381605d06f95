#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "saved_results/savedanalysis.h"
#include "saved_results/savedrun.h"

// The optional <results> element of a project document: the last optimization run with the
// design of every iteration, and the analysis shown. It names the model it belongs to by a
// fingerprint of the rest of the document, so results whose model was changed by hand are
// recognised. Every real number is written in its shortest form that reads back exactly.
class ResultsXml {
public:
    struct Content {
        std::optional<SavedRun> run;
        // The iteration shown; -1 when none was (an analysis followed the run), and then the
        // plates shown as removed.
        int shownIteration = -1;
        QList<int> removedPlates;
        std::optional<SavedAnalysis> analysis;
    };

    // The fingerprint of a project document without its <results>: every element with its
    // attributes, independent of layout, order and formatting of the text.
    static QByteArray modelKey(const QString& document);

    // The <results> element for a model with that fingerprint, indented to sit in <scene>.
    static QString write(const Content& content, const QByteArray& modelKey);

    // Inserts the element before the document's closing </scene>.
    static QString insert(const QString& document, const QString& element);

    // What a document's <results> holds. Returns nothing without such an element; with one
    // that cannot be used (not this model's, unreadable) the reason goes to problem.
    static std::optional<Content> read(const QString& document, QString* problem);
};
