// The statistics window: the bytes the application and its automation front ends have saved,
// since the first launch, with a picture of the figures to copy or save.
#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class QPushButton;

namespace model {
struct StatisticsRow;
}

namespace preferences {

// Main thread; the window is made on first use by the application delegate and kept. The figures
// are read again whenever the window appears, a compression succeeds or a save adds to the
// application's totals.
class StatisticsViewController : public QWidget {
  Q_OBJECT
 public:
  explicit StatisticsViewController(QWidget* parent = nullptr);
  ~StatisticsViewController() override;

  QLabel* automationImageView() const { return m_automationImageView; }
  QLabel* pdfVindoraxTotalFileSizeOriginalsTextField() const { return m_fields[0]; }
  QLabel* pdfVindoraxTotalFileSizeCompressedFilesTextField() const { return m_fields[1]; }
  QLabel* pdfVindoraxTotalSavedFileSizeTextField() const { return m_fields[2]; }
  QLabel* pdfVindoraxAverageCompressionRatioTextField() const { return m_fields[3]; }
  QLabel* automationTotalFileSizeOriginalsTextField() const { return m_fields[4]; }
  QLabel* automationTotalFileSizeCompressedFilesTextField() const { return m_fields[5]; }
  QLabel* automationTotalSavedFileSizeTextField() const { return m_fields[6]; }
  QLabel* automationAverageCompressionRatioTextField() const { return m_fields[7]; }
  QLabel* subtitleTextField() const { return m_subtitle; }
  QLabel* unreadableNotice() const { return m_unreadable; }

  void updateStatistics();
  // The picture the two share actions hand on: the figures without the buttons; null when the
  // view has no size.
  QPixmap snapshot() const;
  // The share actions: the picture to the clipboard, or into a PNG file the user names.
  void copyStatistics();
  void saveStatisticsAsPicture();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showRow(const model::StatisticsRow& row, int first);
  void writePicture(const QString& path);

  QWidget* m_content;
  QLabel* m_subtitle;
  QLabel* m_automationImageView;
  QLabel* m_fields[8];
  QLabel* m_unreadable;
  QPushButton* m_copy;
  QPushButton* m_save;
};

}  // namespace preferences
