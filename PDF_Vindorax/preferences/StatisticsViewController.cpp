/*
 * Shows how many bytes were saved, in one row for the application and one for automation, and
 * hands the table out as a picture. updateStatistics reads all the figures afresh and refills the
 * fields; it runs at construction, whenever the window shows, after a successful compression and
 * when the stored totals change. Copying and saving both go through snapshot, which pictures
 * m_content alone, so what belongs in the picture must be inside that widget and the buttons stay
 * outside it.
 */
#include "preferences/StatisticsViewController.h"

#include "shell/AppDelegate.h"

#include <colophix/AppInfo.h>

#include <model/documents/CompressedPDFFile.h>
#include <model/preferences/StatisticsFigures.h>
#include <model/settings/Settings.h>

#include <platform/NotificationCenter.h>
#include <platform/StatisticsFile.h>
#include <platform/UserDefaults.h>

#include <QClipboard>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QVBoxLayout>

namespace preferences {

namespace {

constexpr int kIconSize = 32;

QLabel* figure() {
  auto* label = new QLabel;
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Lets a single figure be selected and copied as text, apart from the picture of the whole
  // table.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 1.15);
  label->setFont(font);
  return label;
}

QLabel* columnTitle(const QString& text) {
  auto* label = new QLabel(text);
  label->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

StatisticsViewController::StatisticsViewController(QWidget* parent)
    : QWidget(parent),
      m_content(new QWidget),
      m_subtitle(new QLabel),
      m_automationImageView(new QLabel),
      m_unreadable(new QLabel),
      m_copy(new QPushButton(QIcon::fromTheme(QStringLiteral("edit-copy")), tr("&Copy"))),
      m_save(new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), tr("&Save as PNG…"))) {
  setObjectName(QStringLiteral("StatisticsViewController"));
  setWindowTitle(tr("Statistics"));
  // The widget paints its own background, since snapshot grabs it without the window behind it.
  m_content->setAutoFillBackground(true);
  m_subtitle->setObjectName(QStringLiteral("subtitle"));
  m_subtitle->setForegroundRole(QPalette::PlaceholderText);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(12);
  const QString columns[] = {tr("Originals"), tr("Compressed"), tr("Saved"), tr("Average reduction")};
  // Columns 0 and 1 hold the icon and the name, so the four titles stand in columns 2 to 5, above
  // their figures.
  for (int column = 0; column < 4; ++column) grid->addWidget(columnTitle(columns[column]), 0, column + 2);
  auto* appIcon = new QLabel;
  appIcon->setPixmap(colophix::applicationIcon().pixmap(kIconSize, kIconSize));
  m_automationImageView->setPixmap(
      QIcon::fromTheme(QStringLiteral("system-run")).pixmap(kIconSize, kIconSize));
  auto* appName = new QLabel(colophix::AppInfo::fromBuild().applicationName());
  auto* automation = new QLabel(tr("Automation"));
  automation->setToolTip(
      tr("The command-line tool pdvx, the workflow action and the Shortcuts-style actions"));
  grid->addWidget(appIcon, 1, 0);
  grid->addWidget(appName, 1, 1);
  grid->addWidget(m_automationImageView, 2, 0);
  grid->addWidget(automation, 2, 1);
  // Fields 0 to 3 are the application's row and 4 to 7 the automation row. Field 5, for example,
  // lands in row 1 + 5 / 4 = 2 and column 2 + 5 % 4 = 3, the compressed size of automation.
  for (int i = 0; i < 8; ++i) {
    m_fields[i] = figure();
    grid->addWidget(m_fields[i], 1 + i / 4, 2 + i % 4);
  }
  // Spare width goes to the name column, which keeps the figures together at the right.
  grid->setColumnStretch(1, 1);

  m_unreadable->setWordWrap(true);
  m_unreadable->setObjectName(QStringLiteral("unreadableNotice"));
  m_unreadable->setVisible(false);
  auto* title = new QLabel(tr("Statistics"));
  QFont titleFont = title->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  title->setFont(titleFont);
  auto* content = new QVBoxLayout(m_content);
  content->addWidget(title);
  content->addWidget(m_subtitle);
  content->addSpacing(8);
  content->addLayout(grid);
  content->addWidget(m_unreadable);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_copy);
  buttons->addWidget(m_save);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_content);
  // The stretch lies outside m_content, so extra height goes between the table and the buttons and
  // not into the picture.
  layout->addStretch(1);
  layout->addLayout(buttons);

  connect(m_copy, &QPushButton::clicked, this, &StatisticsViewController::copyStatistics);
  connect(m_save, &QPushButton::clicked, this, &StatisticsViewController::saveStatisticsAsPicture);
  platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(model::RVCompressionHasBeenSuccessfullNotification), this,
      [this](QObject*) { updateStatistics(); });
  // A saved result adds to the application's totals.
  connect(&platform::UserDefaults::standard(), &platform::UserDefaults::valueChanged, this,
          [this](const QString& changed) {
            // If both totals change one after the other, the fields are refilled twice; the second
            // pass leaves the final figures, since nothing is added up here.
            if (changed == QLatin1String(platform::StatisticsFile::originalTotalKey) ||
                changed == QLatin1String(platform::StatisticsFile::compressedTotalKey))
              updateStatistics();
          });
  updateStatistics();
}

StatisticsViewController::~StatisticsViewController() {
  // The observer captures this object, so it is taken off by hand; the signal connections end with
  // the object by themselves.
  platform::NotificationCenter::defaultCenter().removeObservers(this);
}

// first is the index of the row's first field, 0 or 4. Four fields are filled from there, so a
// value above 4 would run past the eight fields.
void StatisticsViewController::showRow(const model::StatisticsRow& row, int first) {
  m_fields[first]->setText(model::statisticsByteText(row.original));
  m_fields[first + 1]->setText(model::statisticsByteText(row.compressed));
  m_fields[first + 2]->setText(model::statisticsByteText(row.saved()));
  m_fields[first + 3]->setText(model::statisticsRatioText(row.averageCompressionRatio()));
}

void StatisticsViewController::updateStatistics() {
  const model::StatisticsFigures figures = model::readStatisticsFigures(platform::UserDefaults::standard());
  showRow(figures.application, 0);
  showRow(figures.automation, 4);
  QStringList names;
  for (const QString& path : figures.automation.unreadable) names << QDir::toNativeSeparators(path);
  // The notice shows only while a file cannot be read, and goes away at the next update once all
  // of them can.
  m_unreadable->setVisible(!names.isEmpty());
  m_unreadable->setText(
      tr("Could not read %1, so the automation figures lack what is recorded there. The file is kept as it "
         "is.")
          .arg(names.join(QStringLiteral(", "))));
  const QDateTime since = model::Settings().FirstLaunchOfAppC();
  // The date is taken after the change to local time, because the day can differ: 23:30 UTC is
  // already the next day two hours further east. Without a valid date the subtitle is hidden.
  if (since.isValid()) {
    //: Subtitle under Statistics window. (statistics) since date
    m_subtitle->setText(
        tr("since %1").arg(QLocale().toString(since.toLocalTime().date(), QLocale::LongFormat)));
  }
  m_subtitle->setVisible(since.isValid());
}

void StatisticsViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Nothing here watches the records of automation, so showing the window reads them again.
  updateStatistics();
}

QPixmap StatisticsViewController::snapshot() const {
  // Without an area there is nothing to grab; the callers test for the null picture returned here.
  if (m_content->size().isEmpty()) return {};
  return m_content->grab();
}

void StatisticsViewController::copyStatistics() {
  const QPixmap picture = snapshot();
  if (picture.isNull()) {
    if (shell::AppDelegate* app = shell::AppDelegate::shared()) app->prompter().beep();
    return;
  }
  QGuiApplication::clipboard()->setPixmap(picture);
}

void StatisticsViewController::saveStatisticsAsPicture() {
  shell::AppDelegate* app = shell::AppDelegate::shared();
  if (!app) return;
  shell::SavePanelRequest request;
  request.title = tr("Save the Statistics as a Picture");
  request.proposedName = tr("PDF Vindorax Statistics.png");
  request.nameFilter = tr("PNG images (*.png)");
  request.defaultSuffix = QStringLiteral("png");
  app->prompter().savePanel(this, request, [this](const QUrl& chosen) {
    // An empty address means that no file was chosen, and nothing is written.
    if (!chosen.isEmpty()) writePicture(chosen.toLocalFile());
  });
}

void StatisticsViewController::writePicture(const QString& path) {
  shell::AppDelegate* app = shell::AppDelegate::shared();
  // The picture is taken after the panel has been answered, so it shows the figures of that moment
  // and not those from when the button was clicked.
  const QPixmap picture = snapshot();
  // Written beside the destination and renamed over it, so a failure keeps what was there.
  QSaveFile file(path);
  // The steps stop at the first that fails: a null picture does not even open the file, and the
  // destination is replaced only by commit, once the whole picture has been written.
  if (!picture.isNull() && file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit())
    return;
  // Taken before cancelWriting, while the file still holds the error of the failed step. A null
  // picture leaves no file error, so it has a text of its own.
  const QString reason = picture.isNull() ? tr("There is nothing to picture.") : file.errorString();
  file.cancelWriting();
  if (app)
    app->prompter().alert(this,
                          {shell::AlertRequest::Style::warning,
                           tr("The picture could not be saved."),
                           QDir::toNativeSeparators(path) + QStringLiteral("\n") + reason,
                           {},
                           {}},
                          [](int, bool) {});
}

}  // namespace preferences
