// A list model of objects with a selection, a sort order by key path and the rule that tells which
// objects an action applies to (the selection, or the row that was clicked outside it).
#pragma once

#include "model/filelist/SortDescriptor.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace model {

// Main thread. The content is kept in insertion order; the arranged objects are the content in
// the order of the sort descriptor (stable, so equal keys keep their insertion order). The model
// does not own its objects unless a subclass says so.
class ExtendedArrayController : public QAbstractListModel {
  Q_OBJECT
 public:
  // The object of a row (Qt::UserRole) as QObject*.
  static constexpr int ObjectRole = Qt::UserRole;

  explicit ExtendedArrayController(QObject* parent = nullptr);
  ~ExtendedArrayController() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  QList<QObject*> arrangedObjects() const { return m_arranged; }
  QObject* objectAt(int row) const;
  int rowOf(const QObject* object) const;

  void addObject(QObject* object);
  void removeObject(QObject* object);
  void removeObjects(const QList<QObject*>& objects);

  QItemSelectionModel* selectionModel() const { return m_selection; }
  // The selected objects in arranged order.
  QList<QObject*> selectedObjects() const;
  QList<int> selectionIndexes() const;
  // Selects exactly these objects (those not listed are ignored) and asks the table to scroll
  // the selection into view. Always true.
  bool setSelectedObjects(const QList<QObject*>& objects);
  bool setSelectionIndex(int row);

  // The table that shows the list tells its clicked row (the row of the last context click or
  // press; -1 for none) through this; without a table there is no clicked row.
  void setClickedRowProvider(std::function<int()> provider) { m_clickedRow = std::move(provider); }
  int clickedRow() const;
  // The arranged object at the clicked row, or none.
  QObject* clickedObject() const;
  // The objects an action, a context menu or an inspector applies to: the selection, unless a row
  // outside the selection was clicked; then only that row's object.
  QList<QObject*> targetObjects() const;

  SortDescriptor sortDescriptor() const { return m_sort; }
  void setSortDescriptor(const SortDescriptor& sort);
  // Sorts the arranged objects again (after a sort key of an object changed); the selection stays.
  void rearrangeObjects();

 Q_SIGNALS:
  // The table should scroll so that the selected row is visible.
  void scrollToSelectionRequested();
  // An object was added or removed, or the order changed.
  void arrangedObjectsChanged();
  // The set of selected objects changed (also when a selected object left the list).
  void selectedObjectsChanged();

 protected:
  // The subclass watches its objects' sort keys and calls scheduleRearrange() when one changes.
  virtual void objectAdded(QObject* object) { Q_UNUSED(object); }
  virtual void objectRemoved(QObject* object) { Q_UNUSED(object); }
  void scheduleRearrange();
  // Without a sort key, the arranged order is the content's order: this gives the content (the
  // same objects) a new order. Objects not in the content are ignored.
  void arrangeInOrder(const QList<QObject*>& order);

 private:
  QList<QObject*> sorted(QList<QObject*> objects) const;

  QList<QObject*> m_content;
  QList<QObject*> m_arranged;
  QItemSelectionModel* m_selection;
  std::function<int()> m_clickedRow;
  SortDescriptor m_sort;
  bool m_rearrangeScheduled = false;
};

}  // namespace model
