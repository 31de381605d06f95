/*
 * Saves a scene's load cases as one XML element and reads them back into the scene's set. Writing
 * skips a scene without a set or with the default case alone. Reading scans the whole text for
 * loadcase elements inside loadcases. It drops elements without a usable id, gives a bad weight 1
 * and a blank name a default one, notes each case in problems, and hands the result to setCases,
 * which chooses the first case.
 */
#include "load_cases/loadcasesxml.h"

#include <QLocale>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

#include "load_cases/loadcaseset.h"

void LoadCasesXml::write(QXmlStreamWriter& xml, const QGraphicsScene* scene) {
    const LoadCaseSet* set = LoadCaseSet::existing(scene);
    // Uses existing, so writing never makes a set.
    if (!set || set->isDefault())
        return;
    xml.writeStartElement(QStringLiteral("loadcases"));
    for (const LoadCase& c : set->cases()) {
        xml.writeEmptyElement(QStringLiteral("loadcase"));
        xml.writeAttribute(QStringLiteral("id"), QString::number(c.key));
        xml.writeAttribute(QStringLiteral("name"), c.name);
        xml.writeAttribute(QStringLiteral("weight"),
                           QString::number(c.weight, 'g', QLocale::FloatingPointShortest));
    }
    xml.writeEndElement();
}

void LoadCasesXml::read(QGraphicsScene* scene, const QString& text, QStringList& problems) {
    QList<LoadCase> cases;
    QSet<int> keys;
    QXmlStreamReader xml(text);
    bool inCases = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // The end tag is checked before the start-element test, since that test skips all other
        // tokens.
        if (xml.isEndElement() && xml.name() == QLatin1String("loadcases"))
            inCases = false;
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("loadcases")) {
            inCases = true;
            continue;
        }
        // loadcase elements outside a loadcases element are ignored.
        if (!inCases || xml.name() != QLatin1String("loadcase"))
            continue;
        const QString where = QStringLiteral("line %1: ").arg(xml.lineNumber());
        bool keyOk = false;
        bool weightOk = false;
        const int key = a.value(QLatin1String("id")).toInt(&keyOk);
        const double weight = a.value(QLatin1String("weight")).toDouble(&weightOk);
        // Ids below 1 are refused, and for a repeated id the first element wins and the later ones
        // are dropped.
        if (!keyOk || key < 1 || keys.contains(key)) {
            problems.append(where + QStringLiteral("a load case without an id of its own (\"%1\") "
                                                   "is left out; its loads count in the first")
                                        .arg(a.value(QLatin1String("id"))));
            continue;
        }
        LoadCase c{key, a.value(QLatin1String("name")).toString(), 1.0};
        // A missing, non-numeric, zero, negative or infinite weight gives 1.
        if (weightOk && weight > 0 && std::isfinite(weight))
            c.weight = weight;
        else
            problems.append(where + QStringLiteral("load case \"%1\" has the weight \"%2\", no "
                                                   "number above 0; it is given 1")
                                        .arg(c.name, a.value(QLatin1String("weight"))));
        if (c.name.trimmed().isEmpty())
            c.name = LoadCaseSet::defaultName(int(cases.size()) + 1);
        keys.insert(key);
        cases.append(c);
    }
    // With no usable elements the list is empty, so setCases puts in the default case and chooses
    // key 1.
    LoadCaseSet::of(scene)->setCases(cases, cases.isEmpty() ? 1 : cases.first().key);
}
