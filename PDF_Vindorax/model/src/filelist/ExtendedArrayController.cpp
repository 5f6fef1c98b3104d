/*
 * Presents a sorted list of QObject pointers as a flat Qt list model. m_content holds the objects
 * in insertion or imposed order, and m_arranged holds the sorted order that row numbers refer to.
 * Additions and removals update both lists, announce the row change, then call the objectAdded()
 * or objectRemoved() hook and emit arrangedObjectsChanged. The selection lives in a selection
 * model and is translated between rows and objects through m_arranged. rearrangeObjects() sorts
 * again and moves the persistent indexes with their objects, so a selection follows the objects
 * and not the row numbers.
 */
#include "model/filelist/ExtendedArrayController.h"

#include <platform/MainQueue.h>

#include <QSet>

#include <algorithm>

namespace model {

ExtendedArrayController::ExtendedArrayController(QObject* parent)
    : QAbstractListModel(parent), m_selection(new QItemSelectionModel(this, this)) {
  connect(m_selection, &QItemSelectionModel::selectionChanged, this,
          &ExtendedArrayController::selectedObjectsChanged);
  // Removing selected rows changes the selection without selectionChanged for them.
  connect(this, &QAbstractItemModel::rowsRemoved, this, &ExtendedArrayController::selectedObjectsChanged);
}

ExtendedArrayController::~ExtendedArrayController() = default;

int ExtendedArrayController::rowCount(const QModelIndex& parent) const {
  // A valid parent is a row of the list, and rows have no children; any other answer would make
  // views treat the list as a tree.
  return parent.isValid() ? 0 : int(m_arranged.size());
}

QVariant ExtendedArrayController::data(const QModelIndex& index, int role) const {
  // An invalid index has row -1, so objectAt() gives null for it and the check below covers that
  // case too.
  QObject* object = objectAt(index.row());
  if (!object || index.parent().isValid()) return {};
  if (role == ObjectRole) return QVariant::fromValue(object);
  if (role == Qt::DisplayRole) return object->property("title");
  return {};
}

QObject* ExtendedArrayController::objectAt(int row) const {
  return row >= 0 && row < m_arranged.size() ? m_arranged[row] : nullptr;
}

int ExtendedArrayController::rowOf(const QObject* object) const {
  // The cast only lets the pointer be compared with the non-const entries. The result is -1 for an
  // object that is not listed.
  return int(m_arranged.indexOf(const_cast<QObject*>(object)));
}

QList<QObject*> ExtendedArrayController::sorted(QList<QObject*> objects) const {
  // An empty key path leaves the order of m_content. The sort is stable, so objects with equal
  // keys also keep that order.
  if (!m_sort.keyPath.isEmpty()) std::stable_sort(objects.begin(), objects.end(), KeyPathComparator(m_sort));
  return objects;
}

void ExtendedArrayController::addObject(QObject* object) {
  if (!object || m_content.contains(object)) return;
  m_content.append(object);
  // Sorting a copy first yields the row, which beginInsertRows() must announce before m_arranged
  // changes.
  const QList<QObject*> arranged = sorted(m_content);
  const int row = int(arranged.indexOf(object));
  beginInsertRows(QModelIndex(), row, row);
  m_arranged = arranged;
  endInsertRows();
  objectAdded(object);
  Q_EMIT arrangedObjectsChanged();
}

void ExtendedArrayController::removeObject(QObject* object) {
  removeObjects({object});
}

void ExtendedArrayController::removeObjects(const QList<QObject*>& objects) {
  bool removed = false;
  for (QObject* object : objects) {
    // The row is looked up anew for each object because earlier removals shift the later ones:
    // after removing row 1 of five, the object from row 3 is found at row 2. Objects that are not
    // listed are skipped.
    const int row = rowOf(object);
    if (row < 0) continue;
    beginRemoveRows(QModelIndex(), row, row);
    m_arranged.removeAt(row);
    m_content.removeOne(object);
    endRemoveRows();
    // The hook runs after endRemoveRows(), when rowOf() no longer finds the object.
    objectRemoved(object);
    removed = true;
  }
  if (removed) Q_EMIT arrangedObjectsChanged();
}

QList<QObject*> ExtendedArrayController::selectedObjects() const {
  QList<QObject*> objects;
  for (int row : selectionIndexes()) objects.append(m_arranged[row]);
  return objects;
}

QList<int> ExtendedArrayController::selectionIndexes() const {
  QList<int> rows;
  for (const QModelIndex& index : m_selection->selectedRows())
    if (index.row() >= 0 && index.row() < m_arranged.size()) rows.append(index.row());
  // The selection model reports rows by selection range, so they are sorted to give list order.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Replaces the whole selection. Objects that are not listed are ignored, and if none is left the
// selection becomes empty.
bool ExtendedArrayController::setSelectedObjects(const QList<QObject*>& objects) {
  QItemSelection selection;
  for (QObject* object : objects) {
    const int row = rowOf(object);
    if (row >= 0) selection.select(index(row), index(row));
  }
  m_selection->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // NoUpdate moves the current index without touching the selection just made.
  if (!selection.isEmpty())
    m_selection->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
  Q_EMIT scrollToSelectionRequested();
  return true;
}

bool ExtendedArrayController::setSelectionIndex(int row) {
  QObject* object = objectAt(row);
  // A row out of range gives a null object and therefore clears the selection.
  return setSelectedObjects(object ? QList<QObject*>{object} : QList<QObject*>{});
}

int ExtendedArrayController::clickedRow() const {
  return m_clickedRow ? m_clickedRow() : -1;
}

QObject* ExtendedArrayController::clickedObject() const {
  return objectAt(clickedRow());
}

// A click inside the selection acts on the whole selection, a click outside it on the clicked
// object alone. With rows 1 and 2 selected, clicking row 2 gives both objects and clicking row 5
// gives only that of row 5. Without a clicked row the selection is used.
QList<QObject*> ExtendedArrayController::targetObjects() const {
  QObject* clicked = clickedObject();
  const QList<QObject*> selected = selectedObjects();
  if (!clicked || selected.contains(clicked)) return selected;
  return {clicked};
}

void ExtendedArrayController::setSortDescriptor(const SortDescriptor& sort) {
  m_sort = sort;
  rearrangeObjects();
}

void ExtendedArrayController::scheduleRearrange() {
  if (m_rearrangeScheduled) return;
  m_rearrangeScheduled = true;
  platform::MainQueue::async(
      [this] {
        // Requests made while the flag is set share this one pass. It is cleared before sorting,
        // so a request raised by the sorting itself gets a pass of its own.
        m_rearrangeScheduled = false;
        rearrangeObjects();
      },
      this);
}

// Unknown objects and repeats in the order are ignored: content A, B, C with order C, A becomes C,
// A, B. If a sort key path is set it still applies, and the new order then only decides between
// equal keys.
void ExtendedArrayController::arrangeInOrder(const QList<QObject*>& order) {
  QList<QObject*> content;
  for (QObject* object : order)
    if (m_content.contains(object) && !content.contains(object)) content.append(object);
  // Objects the order leaves out keep their place at the end.
  for (QObject* object : std::as_const(m_content))
    if (!content.contains(object)) content.append(object);
  m_content = content;
  rearrangeObjects();
}

void ExtendedArrayController::rearrangeObjects() {
  const QList<QObject*> arranged = sorted(m_content);
  // Empty lists are not compared: QList hands their null data to memcmp.
  if (arranged.size() == m_arranged.size() && (arranged.isEmpty() || arranged == m_arranged)) return;
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes, the selection's among them, are remapped between the two layout signals.
  // An object that was at row 0 and now sorts to row 3 takes its index along.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  for (const QModelIndex& index : before) {
    // m_arranged must still hold the old order here, since it translates the old row into its
    // object; it is replaced only after the loop.
    const int row = int(arranged.indexOf(m_arranged.value(index.row())));
    after.append(row >= 0 ? this->index(row) : QModelIndex());
  }
  m_arranged = arranged;
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  Q_EMIT arrangedObjectsChanged();
}

}  // namespace model
