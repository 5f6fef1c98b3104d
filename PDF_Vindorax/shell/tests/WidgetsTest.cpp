// The shared widgets: the window-drag button, the drop view and the segmented control.
#include "shell/RVDropPDFFileView.h"
#include "widgets/RVSegmentedControl.h"
#include "widgets/WindowDraggableButton.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Delivers the event straight to the widget and returns once it is handled. The buttons argument
// is the state after the event: the left button for a press or a move, none for a release.
void send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

TEST(WindowDraggableButtonTest, AMoveOfUnder5PointsStillClicksFiveOrMoreDragsTheWindow) {
  struct Case {
    int moveBy;
    int clicks;
  };
  // 4 and 5 lie on either side of the limit, and 0 is a plain click, for which no move is sent.
  // Each case gets a new window and button, so no drag state carries over.
  for (const Case c : {Case{0, 1}, Case{4, 1}, Case{5, 0}}) {
    QWidget window;
    widgets::WindowDraggableButton button(QStringLiteral("Save"), &window);
    button.resize(80, 30);
    window.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    send(&button, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    if (c.moveBy) send(&button, QEvent::MouseMove, {10 + c.moveBy, 10}, Qt::LeftButton);
    // The release at x = 10 to 15 is still well inside the button, 80 wide, so a missing click
    // comes from the drag and not from letting go outside.
    send(&button, QEvent::MouseButtonRelease, {10 + c.moveBy, 10}, Qt::NoButton);
    EXPECT_EQ(clicks, c.clicks) << "moved by " << c.moveBy;
  }
}

class RecordingDelegate : public shell::RVDropPDFFileViewDelegate {
 public:
  void pdfFileViewDidEnter(shell::RVDropPDFFileView*) override { ++entered; }
  void pdfFileViewDidExit(shell::RVDropPDFFileView*) override { ++exited; }
  // Each drop replaces the list, so a test that expects no further delivery has to clear it first.
  void pdfFileViewDidDrop(shell::RVDropPDFFileView*, const QList<QUrl>& files) override { dropped = files; }
  int entered = 0, exited = 0;
  QList<QUrl> dropped;
};

TEST(RVDropPDFFileViewTest, ADropOfFoldersAndFilesHandsOverThePdfFilesOnly) {
  QTemporaryDir dir;
  // The upper-case ending and the subfolder check two things at once: that the extension is
  // matched without regard to case and that a dropped folder is searched.
  ASSERT_TRUE(uitest::writeSimplePdf(dir.filePath(QStringLiteral("folder/A.PDF"))));
  ASSERT_TRUE(uitest::writeSimplePdf(dir.filePath(QStringLiteral("b.pdf"))));
  QFile text(dir.filePath(QStringLiteral("notes.txt")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.close();
  shell::RVDropPDFFileView view;
  RecordingDelegate delegate;
  view.setDelegate(&delegate);
  view.resize(200, 200);
  view.show();

  const auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    return view.performDrop(&data);
  };
  EXPECT_TRUE(drop({QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder"))),
                    QUrl::fromLocalFile(dir.filePath(QStringLiteral("b.pdf"))),
                    QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt")))}));
  // Three URLs go in and two files come out: A.PDF from the folder and b.pdf, while notes.txt is
  // left out without spoiling the drop.
  EXPECT_EQ(delegate.dropped.size(), 2);
  EXPECT_EQ(delegate.exited, 0);
  delegate.dropped.clear();
  EXPECT_FALSE(drop({QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt")))}));
  EXPECT_TRUE(delegate.dropped.isEmpty());
  // A refused drop is reported as an exit, an accepted one is not, so the count rises from 0 to 1
  // here and to 2 below.
  EXPECT_EQ(delegate.exited, 1);
  // PDF data without file names is refused too.
  QMimeData pdfData;
  pdfData.setData(QStringLiteral("application/pdf"), "%PDF-1.4");
  EXPECT_FALSE(view.performDrop(&pdfData));
  EXPECT_EQ(delegate.exited, 2);
}

TEST(RVSegmentedControlTest, SelectOneKeepsTheChosenSegmentMomentaryKeepsNone) {
  widgets::RVSegmentedControl control;
  control.addSegment({}, QStringLiteral("a"), QStringLiteral("a"));
  control.addSegment({}, QStringLiteral("b"), QStringLiteral("b"));
  // No tracking mode has been set yet, so this also checks that a new control keeps the clicked
  // segment.
  control.segment(1)->click();
  EXPECT_EQ(control.selectedSegment(), 1);
  control.setTrackingMode(widgets::RVSegmentedControl::TrackingMode::momentary);
  control.segment(0)->click();
  // The momentary click on segment 0 neither selects it nor clears the earlier choice of segment
  // 1.
  EXPECT_EQ(control.selectedSegment(), 1);
}

}  // namespace
