#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

#include "engine_link/framereader.h"
#include "saved_results/savedanalysis.h"
#include "saved_results/savedrun.h"

class EngineLink;
class EvolveMesh;
class EvolveScene;

// The results a mesh keeps for its project file: the last optimization run (from the engine's
// files in the workspace, or read back from the file) and the analysis shown. Results belong to
// the model they were computed for: each is remembered with the fingerprint of the project
// document at that moment, and is saved only while the document still has it, so any edit of
// the model leaves them out. Created for every mesh whose engine link exists (install()), as a
// QObject child of the mesh.
class SavedResults : public QObject {
    Q_OBJECT
public:
    // Makes every engine link made from now on get its SavedResults. Idempotent.
    static void install();
    static SavedResults* of(EvolveMesh* mesh);
    static SavedResults* existing(const EvolveMesh* mesh);

    // The project document with the scene's results added, when it has results that belong to
    // the model written; the document as it is otherwise.
    static QString addTo(EvolveScene* scene, const QString& document);
    // Shows the results of a project document read into the scene as they were saved. Results
    // that do not fit the model are left out; the one line saying so is returned.
    static QStringList restore(EvolveScene* scene, const QString& document);

    // The run kept, null when there is none (read from the workspace on first use).
    const SavedRun* run();
    // The analysis shown now, when there is one.
    std::optional<SavedAnalysis> analysis() const;
    // Whether the results kept still belong to the model as it is now.
    bool runIsCurrent() const;
    bool analysisIsCurrent() const;
    // Whether the model has changed since the results shown were computed: the iteration shown
    // no longer belongs to the model, or the analysis kept does not. Followed after every
    // change of the design and announced by the mesh's resultsOutOfDate.
    bool isOutOfDate() const;

private:
    explicit SavedResults(EvolveMesh* mesh);
    void runEnded();
    void checkCurrency();
    // The fingerprint of the model in the scene now (ModelFingerprint).
    QByteArray currentKey() const;
    // The run of the engine's files in the workspace, read for the layout it was numbered by.
    std::optional<SavedRun> readWorkspaceRun() const;

    EvolveMesh* mesh;
    EngineLink* link;
    // The run, once read; shared with the iteration review when it shows it.
    std::shared_ptr<SavedRun> keptRun;
    // A run whose files are still in the workspace, not read yet.
    struct WorkspaceRun {
        FrameReader::Layout layout;
        int lastIteration = 0;
        SavedRun::Outcome outcome = SavedRun::Outcome::Stopped;
        std::optional<OptimizationParameters> parameters;
    };
    std::optional<WorkspaceRun> workspaceRun;
    // The fingerprints of the models the run and the analysis were computed for; empty when
    // there is none.
    QByteArray runKey;
    QByteArray analysisKey;
    QTimer currencyCheck;
    bool outOfDate = false;
};
