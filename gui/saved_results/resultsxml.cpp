/*
 * Turns saved results into a <results> element inside a project's <scene>, and reads them back.
 * write gives a run (outcome, parameters, history, plate states, per-iteration plate changes) and
 * an analysis as attributes of empty elements. Numbers are in shortest round-trip form, and lists
 * are comma-separated entries of colon-separated fields. insert splices the text in before the
 * closing </scene>. modelKey hashes every other element of the document, and write stamps that key
 * on <results>. read refuses results whose stamp no longer matches the document. Otherwise it
 * parses with a Reading, which keeps the first problem and carries on with fallback values.
 */
#include "saved_results/resultsxml.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// modelKey skips this element, so saving results into a document does not change the key they are
// stamped with; read looks for it by the same name.
const QString ResultsElement = QStringLiteral("results");

// Shortest digits that read back to the same double, independent of locale, so a value written and
// read again is bit-for-bit equal; 0.1 is written as "0.1".
QString number(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Three comma-separated numbers, e.g. "200,0.3,1"; readRun reads them back with numbers() and
// requires exactly three.
QString material(const MaterialRecord& m) {
    return number(m.yMod) + QLatin1Char(',') + number(m.poisson) + QLatin1Char(',') +
           number(m.density);
}

// QHash iteration order is unspecified; sorting makes the written stress and displacement lists
// run by ascending id, so the same analysis always gives the same text.
template <typename T> QList<int> sortedKeys(const QHash<int, T>& hash) {
    QList<int> keys = hash.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A problem found while reading: the first one is kept, with the line it was met on.
struct Reading {
    // Every helper reads attributes of the element the reader currently stands on, so it must be
    // called before the reader moves past that element.
    QXmlStreamReader& xml;
    QString problem;

    // The caller keeps reading after a failure, using the fallback the helper returned, so one bad
    // value does not stop the rest of the file from loading.
    void fail(const QString& reason) {
        if (problem.isEmpty())
            problem = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(reason);
    }
    QString text(const char* name) {
        return xml.attributes().value(QLatin1String(name)).toString();
    }
    // A missing attribute reads as empty text, which fails here and yields 0.
    double real(const char* name) {
        bool ok = false;
        const double value = text(name).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            fail(QStringLiteral("%1 of <%2> is \"%3\", not a number")
                     .arg(QLatin1String(name), xml.name().toString(), text(name)));
        return ok ? value : 0.0;
    }
    // On failure toInt yields 0, which is what callers then use; "2.5" or an absent attribute both
    // fail this way.
    int integer(const char* name) {
        bool ok = false;
        const int value = text(name).toInt(&ok);
        if (!ok)
            fail(QStringLiteral("%1 of <%2> is \"%3\", not a whole number")
                     .arg(QLatin1String(name), xml.name().toString(), text(name)));
        return value;
    }
    // Entries separated by ",", each of `fields` numbers separated by ":", one after the other
    // in the list returned. Empty entries are skipped.
    std::vector<double> entries(const char* name, int fields) {
        std::vector<double> list;
        // The attributes hold the text the view looks into.
        const QXmlStreamAttributes attributes = xml.attributes();
        const QStringView value = attributes.value(QLatin1String(name));
        // Every number but the last is followed by ':' or ',', so colons plus commas plus one
        // bounds the count: "1:2,3:4" gives 2 + 1 + 1 = 4.
        list.reserve(size_t(value.count(QLatin1Char(':')) + value.count(QLatin1Char(',')) + 1));
        qsizetype start = 0;
        // A trailing or doubled comma gives an empty entry, which is skipped: "1:2,,3:4" reads as
        // two entries.
        while (start < value.size()) {
            qsizetype end = value.indexOf(QLatin1Char(','), start);
            if (end < 0)
                end = value.size();
            const QStringView entry = value.sliced(start, end - start);
            // After the last entry start becomes size + 1, which ends the loop.
            start = end + 1;
            if (entry.isEmpty())
                continue;
            int count = 0;
            qsizetype from = 0;
            while (true) {
                qsizetype to = entry.indexOf(QLatin1Char(':'), from);
                if (to < 0)
                    to = entry.size();
                const QStringView part = entry.sliced(from, to - from);
                const std::optional<double> v = finite(part);
                // One bad part voids the whole attribute: the empty list returned gives callers no
                // entries rather than a partial one.
                if (!v) {
                    fail(QStringLiteral("%1 of <%2> holds \"%3\", not a number")
                             .arg(QLatin1String(name), xml.name().toString(), part.toString()));
                    return {};
                }
                list.push_back(*v);
                ++count;
                // An entry ending in ':' such as "1:" goes round once more with an empty part,
                // which finite rejects.
                if (to == entry.size())
                    break;
                from = to + 1;
            }
            // With fields 2, "3:1,7:0" yields {3, 1, 7, 0}, while "5:1:0" counts three and fails.
            if (count != fields) {
                fail(QStringLiteral("%1 of <%2> holds \"%3\", not %4 numbers")
                         .arg(QLatin1String(name), xml.name().toString(), entry.toString())
                         .arg(fields));
                return {};
            }
        }
        return list;
    }
    // Single-number entries: "4,9,12" gives {4, 9, 12}.
    std::vector<double> numbers(const char* name) { return entries(name, 1); }

    // A finite number; nothing when the text is none. The plain forms the writer gives are read
    // directly, anything else as Qt reads numbers.
    static std::optional<double> finite(QStringView text) {
        double value = 0.0;
        bool ok = false;
        char plain[32];
        const qsizetype size = text.size();
        if (size > 0 && size <= qsizetype(sizeof plain)) {
            qsizetype k = 0;
            for (; k < size && text[k].unicode() < 0x80; ++k)
                plain[k] = char(text[k].unicode());
            if (k == size) {
                // std::from_chars works on char and ignores the locale, which suits the digits
                // number() writes.
                const auto [end, error] = std::from_chars(plain, plain + size, value);
                ok = error == std::errc() && end == plain + size;
            }
        }
        if (!ok)
            value = text.toDouble(&ok);
        // Both parsers can produce infinity or NaN from text such as "inf"; those are refused too.
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        return value;
    }
};

// Called with the reader on <run>. It reads the run's attributes, then its <history>, <state> and
// <frame> children, and leaves the reader at </run>.
void readRun(Reading& r, ResultsXml::Content& content) {
    SavedRun run;
    const auto outcome = SavedRun::outcomeOf(r.text("outcome"));
    if (!outcome)
        r.fail(QStringLiteral("outcome of <run> is \"%1\"").arg(r.text("outcome")));
    // An unknown outcome is reported but read as Stopped, so the rest of the run still loads.
    run.outcome = outcome.value_or(SavedRun::Outcome::Stopped);
    content.shownIteration = r.integer("shown");
    // The writer gives removed only when shown is negative; when it is absent the list stays
    // empty.
    for (double id : r.numbers("removed"))
        content.removedPlates.append(int(id));
    // The writer puts all six parameters together only when the run has them, so the presence of
    // maxIterations decides whether they are read.
    if (r.xml.attributes().hasAttribute(QStringLiteral("maxIterations"))) {
        OptimizationParameters p;
        p.evolutionaryVolumeRatio = r.real("evolutionaryVolumeRatio");
        p.filterRadius = r.real("filterRadius");
        p.convergenceTolerance = r.real("convergenceTolerance");
        p.maxIterations = r.integer("maxIterations");
        p.objectiveVolumeFraction = r.real("objectiveVolumeFraction");
        p.keepLoadPlates = r.integer("keepLoadPlates") != 0;
        run.parameters = p;
    }
    while (r.xml.readNextStartElement()) {
        const QStringView name = r.xml.name();
        if (name == QLatin1String("history")) {
            const std::vector<double> iterations = r.numbers("iteration");
            const std::vector<double> volume = r.numbers("volumeFraction");
            const std::vector<double> compliance = r.numbers("meanCompliance");
            // Lists of unequal length are reported, and only the common prefix is kept: 3
            // iterations with 2 volume fractions give 2 points on each curve.
            if (volume.size() != iterations.size() || compliance.size() != iterations.size())
                r.fail(QStringLiteral("<history> holds lists of different lengths"));
            for (size_t i = 0; i < iterations.size() && i < volume.size() && i < compliance.size();
                 ++i) {
                run.history.volumeFraction.append(QPointF(iterations[i], volume[i]));
                run.history.meanCompliance.append(QPointF(iterations[i], compliance[i]));
            }
        } else if (name == QLatin1String("state")) {
            const std::vector<double> m = r.numbers("material");
            // A wrong material is reported and a default MaterialRecord is stored instead, keeping
            // the state count in step.
            if (m.size() != 3)
                r.fail(QStringLiteral("material of <state> is not three numbers"));
            const int index = run.addState(SavedRun::PlateState{
                r.integer("nonDesign") != 0, r.integer("removed") != 0,
                m.size() == 3 ? MaterialRecord{m[0], m[1], m[2]} : MaterialRecord()});
            // The index written must equal the one addState hands back, so states have to arrive
            // in the written order, without gaps or repeats.
            if (index != r.integer("index"))
                r.fail(QStringLiteral("<state index=\"%1\"> is out of order or repeated")
                           .arg(r.text("index")));
        } else if (name == QLatin1String("frame")) {
            // The writer numbers frames 0, 1, 2…, so each frame must be one past the last
            // iteration already added.
            if (r.integer("iteration") != run.lastIteration() + 1)
                r.fail(QStringLiteral("<frame iteration=\"%1\"> is out of order")
                           .arg(r.text("iteration")));
            SavedRun::Changes changes;
            const std::vector<double> plates = r.entries("plates", 2);
            changes.reserve(plates.size() / 2);
            // Steps over id:state pairs; the k + 1 bound keeps an odd-length list from reading
            // past its end.
            for (size_t k = 0; k + 1 < plates.size(); k += 2)
                changes.emplace_back(int(plates[k]), int(plates[k + 1]));
            run.addIteration(std::move(changes));
        } else {
            r.fail(QStringLiteral("<%1> has no place in <run>").arg(name.toString()));
        }
        // Moves to the end of the child, unknown ones included, so nothing nested inside reaches
        // this loop.
        r.xml.skipCurrentElement();
    }
    // A run needs at least one <frame>.
    if (run.lastIteration() < 0)
        r.fail(QStringLiteral("<run> holds no iteration"));
    content.run = std::move(run);
}

// Stress entries are plate:element:stress, and displacement entries are node id:node number:x:y,
// all keyed by the first field. A repeated id overwrites the earlier entry.
void readAnalysis(Reading& r, ResultsXml::Content& content) {
    SavedAnalysis analysis;
    analysis.iteration = r.integer("iteration");
    analysis.deformed = r.integer("deformed") != 0;
    analysis.stressesShown = r.integer("stresses") != 0;
    analysis.largestDisplacementNode = r.integer("largestNode");
    const std::vector<double> stress = r.entries("stress", 3);
    analysis.elementOfPlate.reserve(qsizetype(stress.size() / 3));
    analysis.stressOfPlate.reserve(qsizetype(stress.size() / 3));
    for (size_t k = 0; k + 2 < stress.size(); k += 3) {
        analysis.elementOfPlate.insert(int(stress[k]), int(stress[k + 1]));
        analysis.stressOfPlate.insert(int(stress[k]), stress[k + 2]);
    }
    const std::vector<double> displacement = r.entries("displacement", 4);
    analysis.numberOfNode.reserve(qsizetype(displacement.size() / 4));
    analysis.displacementOfNode.reserve(qsizetype(displacement.size() / 4));
    for (size_t k = 0; k + 3 < displacement.size(); k += 4) {
        analysis.numberOfNode.insert(int(displacement[k]), int(displacement[k + 1]));
        analysis.displacementOfNode.insert(int(displacement[k]),
                                           QPointF(displacement[k + 2], displacement[k + 3]));
    }
    content.analysis = std::move(analysis);
    // Leaves the reader at </analysis>, as the loop in read expects.
    r.xml.skipCurrentElement();
}

} // namespace

// Each start element outside <results> becomes "name a=v b=w" with attributes in document order.
// The sorted lines are joined with '\n' and hashed with SHA-1, giving hex text.
QByteArray ResultsXml::modelKey(const QString& document) {
    QStringList entries;
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Leaving out the whole <results> subtree lets read recompute the key from a document that
        // already holds results.
        if (xml.name() == ResultsElement) {
            xml.skipCurrentElement();
            continue;
        }
        QString entry = xml.name().toString();
        for (const QXmlStreamAttribute& attribute : xml.attributes())
            entry += QLatin1Char(' ') + attribute.name().toString() + QLatin1Char('=') +
                     attribute.value().toString();
        entries.append(entry);
    }
    // Plates are listed in stacking order, which an iteration shown may change.
    entries.sort();
    return QCryptographicHash::hash(entries.join(QLatin1Char('\n')).toUtf8(),
                                    QCryptographicHash::Sha1)
        .toHex();
}

QString ResultsXml::write(const Content& content, const QByteArray& modelKey) {
    QString text;
    QXmlStreamWriter xml(&text);
    // Auto-formatting puts each element on its own line, which the indenting below relies on.
    xml.setAutoFormatting(true);
    xml.writeStartElement(ResultsElement);
    xml.writeAttribute(QStringLiteral("model"), QString::fromLatin1(modelKey));
    if (content.run) {
        const SavedRun& run = *content.run;
        xml.writeStartElement(QStringLiteral("run"));
        xml.writeAttribute(QStringLiteral("outcome"), SavedRun::outcomeName(run.outcome));
        xml.writeAttribute(QStringLiteral("shown"), QString::number(content.shownIteration));
        // The removed plates matter only when no iteration is shown (shown below zero), so only
        // then are they written.
        if (content.shownIteration < 0) {
            QStringList ids;
            for (int id : content.removedPlates)
                ids.append(QString::number(id));
            xml.writeAttribute(QStringLiteral("removed"), ids.join(QLatin1Char(',')));
        }
        if (const auto& p = run.parameters) {
            xml.writeAttribute(QStringLiteral("evolutionaryVolumeRatio"),
                               number(p->evolutionaryVolumeRatio));
            xml.writeAttribute(QStringLiteral("filterRadius"), number(p->filterRadius));
            xml.writeAttribute(QStringLiteral("convergenceTolerance"),
                               number(p->convergenceTolerance));
            xml.writeAttribute(QStringLiteral("maxIterations"), QString::number(p->maxIterations));
            xml.writeAttribute(QStringLiteral("objectiveVolumeFraction"),
                               number(p->objectiveVolumeFraction));
            xml.writeAttribute(QStringLiteral("keepLoadPlates"),
                               QString::number(int(p->keepLoadPlates)));
        }
        QStringList iterations, volume, compliance;
        // Walks volumeFraction's points and takes the iteration numbers from their x values,
        // truncated to int.
        for (qsizetype i = 0; i < run.history.volumeFraction.size(); ++i) {
            iterations.append(QString::number(int(run.history.volumeFraction[i].x())));
            volume.append(number(run.history.volumeFraction[i].y()));
            compliance.append(number(run.history.meanCompliance[i].y()));
        }
        xml.writeEmptyElement(QStringLiteral("history"));
        xml.writeAttribute(QStringLiteral("iteration"), iterations.join(QLatin1Char(',')));
        xml.writeAttribute(QStringLiteral("volumeFraction"), volume.join(QLatin1Char(',')));
        xml.writeAttribute(QStringLiteral("meanCompliance"), compliance.join(QLatin1Char(',')));
        for (size_t k = 0; k < run.states().size(); ++k) {
            const SavedRun::PlateState& state = run.states()[k];
            xml.writeEmptyElement(QStringLiteral("state"));
            // States are numbered from 1 here, and readRun checks each number against addState.
            xml.writeAttribute(QStringLiteral("index"), QString::number(k + 1));
            xml.writeAttribute(QStringLiteral("nonDesign"), QString::number(int(state.nonDesign)));
            xml.writeAttribute(QStringLiteral("removed"), QString::number(int(state.removed)));
            xml.writeAttribute(QStringLiteral("material"), material(state.material));
        }
        for (size_t k = 0; k < run.changes().size(); ++k) {
            QString plates;
            for (const auto& [id, state] : run.changes()[k]) {
                if (!plates.isEmpty())
                    plates += QLatin1Char(',');
                plates += QString::number(id) + QLatin1Char(':') + QString::number(state);
            }
            xml.writeEmptyElement(QStringLiteral("frame"));
            // Frames are numbered from 0 in order, which readRun requires.
            xml.writeAttribute(QStringLiteral("iteration"), QString::number(k));
            xml.writeAttribute(QStringLiteral("plates"), plates);
        }
        xml.writeEndElement();
    }
    if (const auto& analysis = content.analysis) {
        xml.writeEmptyElement(QStringLiteral("analysis"));
        xml.writeAttribute(QStringLiteral("iteration"), QString::number(analysis->iteration));
        xml.writeAttribute(QStringLiteral("deformed"), QString::number(int(analysis->deformed)));
        xml.writeAttribute(QStringLiteral("stresses"),
                           QString::number(int(analysis->stressesShown)));
        xml.writeAttribute(QStringLiteral("largestNode"),
                           QString::number(analysis->largestDisplacementNode));
        QString stress;
        // Plates come from stressOfPlate's keys; a plate missing from elementOfPlate is written
        // with element 0.
        for (int id : sortedKeys(analysis->stressOfPlate)) {
            if (!stress.isEmpty())
                stress += QLatin1Char(',');
            stress += QString::number(id) + QLatin1Char(':') +
                      QString::number(analysis->elementOfPlate.value(id)) + QLatin1Char(':') +
                      number(analysis->stressOfPlate.value(id));
        }
        xml.writeAttribute(QStringLiteral("stress"), stress);
        QString displacement;
        for (int id : sortedKeys(analysis->displacementOfNode)) {
            const QPointF u = analysis->displacementOfNode.value(id);
            if (!displacement.isEmpty())
                displacement += QLatin1Char(',');
            displacement += QString::number(id) + QLatin1Char(':') +
                            QString::number(analysis->numberOfNode.value(id)) + QLatin1Char(':') +
                            number(u.x()) + QLatin1Char(':') + number(u.y());
        }
        xml.writeAttribute(QStringLiteral("displacement"), displacement);
    }
    xml.writeEndElement();
    // Indented one level, as a child of <scene>.
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line.prepend(QStringLiteral("    "));
    // The closing newline means the </scene> that insert places after this text starts a line of
    // its own.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString ResultsXml::insert(const QString& document, const QString& element) {
    // Looks for the last closing tag; a document without one comes back unchanged.
    const qsizetype end = document.lastIndexOf(QStringLiteral("</scene>"));
    if (end < 0)
        return document;
    return document.left(end) + element + document.mid(end);
}

// Returns nothing when the document has no <results>. Otherwise it returns what could be read and
// sets *problem, which must then point to a string; *problem is left empty when everything was
// read.
std::optional<ResultsXml::Content> ResultsXml::read(const QString& document, QString* problem) {
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != ResultsElement)
            continue;
        Content content;
        Reading r{xml, {}};
        // The key is recomputed from the whole document; if it differs from the stamp, an empty
        // Content is returned with the reason.
        if (QString::fromLatin1(modelKey(document)) != r.text("model")) {
            *problem = QStringLiteral("they were computed for another model (the file was "
                                      "changed after they were saved)");
            return content;
        }
        while (xml.readNextStartElement()) {
            // Only the first <run> and the first <analysis> are read; a second one is reported as
            // having no place.
            if (xml.name() == QLatin1String("run") && !content.run)
                readRun(r, content);
            else if (xml.name() == QLatin1String("analysis") && !content.analysis)
                readAnalysis(r, content);
            else {
                r.fail(QStringLiteral("<%1> has no place in <results>").arg(xml.name()));
                xml.skipCurrentElement();
            }
        }
        // A malformed-XML error is kept only if nothing else was found first.
        if (xml.hasError())
            r.fail(xml.errorString());
        *problem = r.problem;
        // Content is returned even when problem is set, holding whatever parts were read.
        return content;
    }
    return std::nullopt;
}
