/*
 * Keeps a scene's list of load cases and the chosen one, and styles the point and distributed
 * loads in the scene to match: full opacity for the chosen case's loads and dimmed for the rest.
 * Loads reach the set through a hook installed once, which makes the set on first use and gives a
 * load that has no case the chosen one. A load whose key is no case in the list counts in the
 * first case, both for styling and for numbering. Each change to the list or the choice restyles
 * and emits casesChanged or currentChanged, and both signals update the legend and the engine
 * link's shown results.
 */
#include "load_cases/loadcaseset.h"

#include <QGraphicsScene>

#include "drawing/evolvescene.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/legendwidget.h"
#include "loads/distributedloaditem.h"
#include "loads/loaditem.h"
#include "mesh/evolvemesh.h"

namespace {
// The opacity of the loads of cases other than the chosen one.
constexpr double DimmedOpacity = 0.3;

// Returns 0 for a load with no case yet and -1 for an item of neither load type.
int keyOf(const QGraphicsItem* item) {
    if (item->type() == LoadItem::Type)
        return static_cast<const LoadItem*>(item)->loadCase();
    if (item->type() == DistributedLoadItem::Type)
        return static_cast<const DistributedLoadItem*>(item)->loadCase();
    return -1;
}

bool isLoad(const QGraphicsItem* item) {
    return item->type() == LoadItem::Type || item->type() == DistributedLoadItem::Type;
}
} // namespace

LoadCaseSet* LoadCaseSet::of(QGraphicsScene* scene) {
    if (LoadCaseSet* set = existing(scene))
        return set;
    return new LoadCaseSet(scene);
}

LoadCaseSet* LoadCaseSet::existing(const QGraphicsScene* scene) {
    // Only direct children are searched, which is where the constructor puts the set.
    return scene ? scene->findChild<LoadCaseSet*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void LoadCaseSet::install() {
    // The entry hook goes through of(), so a scene gets its set when its first load enters it.
    LoadCaseTag::setSceneEntryHook([](QGraphicsItem* load) { of(load->scene())->enter(load); });
    // A mesh's engine link shows the chosen case's results from its start.
    EngineLink::whenCreated([](EngineLink* link, EvolveMesh* mesh) {
        // Uses existing rather than of, so a mesh in a scene without a set leaves the run's result
        // case as it is.
        if (const LoadCaseSet* set = existing(mesh->scene()))
            link->run()->setResultCase(set->currentNumber());
    });
}

LoadCaseSet::LoadCaseSet(QGraphicsScene* scene) : QObject(scene), scene(scene) {
    // The list starts with key 1 and current defaults to 1, so the choice is a case from the
    // start.
    list.append({1, defaultName(1), 1.0});
    connect(this, &LoadCaseSet::currentChanged, this, &LoadCaseSet::showChosenResults);
    connect(this, &LoadCaseSet::casesChanged, this, &LoadCaseSet::showChosenResults);
}

void LoadCaseSet::showChosenResults() const {
    // With several cases the legend names the one whose results are shown.
    LegendWidget::instance()->setLoadCaseName(
        list.size() > 1 ? list.at(std::max(indexOf(current), 0)).name : QString());
    auto* evolveScene = qobject_cast<EvolveScene*>(scene);
    EvolveMesh* mesh = evolveScene ? evolveScene->meshItem() : nullptr;
    if (EngineLink* link = mesh ? EngineLink::existing(mesh) : nullptr)
        link->showLoadCase(currentNumber());
}

void LoadCaseSet::markModelChanged() const {
    auto* evolveScene = qobject_cast<EvolveScene*>(scene);
    if (EvolveMesh* mesh = evolveScene ? evolveScene->meshItem() : nullptr)
        mesh->setModelChanged(true);
}

void LoadCaseSet::enter(QGraphicsItem* load) const {
    // Only a load with no case (key 0) takes the chosen one; a load with a key, even of a deleted
    // case, keeps it and is counted through effectiveKey.
    if (keyOf(load) == 0) {
        if (load->type() == LoadItem::Type)
            static_cast<LoadItem*>(load)->setLoadCase(current);
        else
            static_cast<DistributedLoadItem*>(load)->setLoadCase(current);
    }
    load->setOpacity(effectiveKey(load) == current ? 1.0 : DimmedOpacity);
}

void LoadCaseSet::setCurrentKey(int key) {
    // Choosing the chosen case again, or an unknown key, emits nothing.
    if (key == current || indexOf(key) < 0)
        return;
    current = key;
    restyle();
    emit currentChanged(key);
}

int LoadCaseSet::indexOf(int key) const {
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].key == key)
            return i;
    }
    return -1;
}

int LoadCaseSet::numberOf(int key) const {
    // With keys [1, 4, 2], key 2 has number 3, and an unknown key 7 has number 1.
    return std::max(indexOf(key), 0) + 1;
}

bool LoadCaseSet::isDefault() const {
    // Uses the defaulted == of LoadCase, so the key, the name and the weight must all match.
    return list.size() == 1 && list.first() == LoadCase{1, defaultName(1), 1.0};
}

int LoadCaseSet::unusedKey() const {
    // Keys [1, 4, 2] give 5.
    int key = 0;
    for (const LoadCase& c : list)
        key = std::max(key, c.key);
    return key + 1;
}

QString LoadCaseSet::nameForNew() const {
    // The next "Load case N" that no case is called yet.
    for (int n = int(list.size()) + 1;; ++n) {
        const QString name = defaultName(n);
        if (std::none_of(list.cbegin(), list.cend(),
                         [&name](const LoadCase& c) { return c.name == name; }))
            return name;
    }
}

QList<QGraphicsItem*> LoadCaseSet::loadsOf(int key) const {
    QList<QGraphicsItem*> loads;
    for (QGraphicsItem* item : scene->items()) {
        if (isLoad(item) && effectiveKey(item) == key)
            loads.append(item);
    }
    return loads;
}

int LoadCaseSet::effectiveKey(const QGraphicsItem* load) const {
    const int key = keyOf(load);
    // With keys [1, 4], a load with key 3 or 0 counts as key 1.
    return indexOf(key) >= 0 ? key : list.first().key;
}

void LoadCaseSet::insert(int index, const LoadCase& loadCase) {
    // The index is clamped, so -1 inserts at the front and anything past the end appends.
    list.insert(std::clamp<qsizetype>(index, 0, list.size()), loadCase);
    restyle();
    emit casesChanged();
}

void LoadCaseSet::remove(int key) {
    const int index = indexOf(key);
    // The last case stays: every load belongs to one.
    if (index < 0 || list.size() == 1)
        return;
    list.removeAt(index);
    if (current == key) {
        // The choice moves to the case that took the removed one's place, or to the new last one:
        // with keys [1, 4, 2], removing chosen 4 chooses 2, and removing chosen 2 chooses 4.
        current = list.at(std::min<qsizetype>(index, list.size() - 1)).key;
        emit currentChanged(current);
    }
    restyle();
    emit casesChanged();
}

void LoadCaseSet::setName(int key, const QString& name) {
    const int index = indexOf(key);
    // An unchanged name emits nothing, so the panel is not rebuilt.
    if (index < 0 || list[index].name == name)
        return;
    list[index].name = name;
    emit casesChanged();
}

void LoadCaseSet::setWeight(int key, double weight) {
    const int index = indexOf(key);
    if (index < 0 || list[index].weight == weight)
        return;
    list[index].weight = weight;
    emit casesChanged();
}

void LoadCaseSet::setCases(const QList<LoadCase>& cases, int currentKey) {
    list = cases;
    // An empty list is replaced by the default case, so list.first() in the other methods always
    // has an element.
    if (list.isEmpty())
        list.append({1, defaultName(1), 1.0});
    // Unlike setCurrentKey, currentChanged is emitted here even when the key stays the same.
    current = indexOf(currentKey) >= 0 ? currentKey : list.first().key;
    restyle();
    emit casesChanged();
    emit currentChanged(current);
}

void LoadCaseSet::restyle() const {
    // Walks every item of the scene, the mesh's load copies included.
    for (QGraphicsItem* item : scene->items()) {
        if (isLoad(item))
            item->setOpacity(effectiveKey(item) == current ? 1.0 : DimmedOpacity);
    }
}
