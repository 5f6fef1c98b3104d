// The toolbar's pop-up of compression profiles: tells when its list opens and closes, and keeps
// the index of the profile shown while it was open.
#pragma once

#include <QComboBox>

#include <optional>

namespace widgets {

class ProfilesPopUpButton : public QComboBox {
  Q_OBJECT
 public:
  // The tag of an item (its Qt::UserRole + 1 data); the "Edit" item has editItemTag.
  static constexpr int TagRole = Qt::UserRole + 1;
  static constexpr int ProfileRole = Qt::UserRole;
  static constexpr int editItemTag = -10;

  explicit ProfilesPopUpButton(QWidget* parent = nullptr);

  std::optional<int> selectedCompressionProfileMenuItemIndex() const { return m_selectedIndex; }
  void setSelectedCompressionProfileMenuItemIndex(std::optional<int> index) { m_selectedIndex = index; }

  void showPopup() override;
  void hidePopup() override;

 Q_SIGNALS:
  // Before the list shows (the items may be rebuilt here) and after it has gone.
  void menuWillOpen();
  void menuDidClose();

 private:
  std::optional<int> m_selectedIndex;
};

}  // namespace widgets
