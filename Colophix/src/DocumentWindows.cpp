// The windows of the licence agreement and the acknowledgements.
#include "colophix/DocumentWindows.h"

#include "ColophixBundle.h"
#include "colophix/RTFView.h"

#include <QDialog>
#include <QFile>
#include <QVBoxLayout>

namespace colophix {

namespace {

// Builds a window around a document looked up by name in the application's resources, trying the
// .html file before the .md one. The loader returns null when neither can be opened, and the
// window maker then puts in an empty document, so its caller still gets a window. That window
// belongs to the returned controller.
std::optional<QString> readResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(file.readAll());
}

}  // namespace

std::unique_ptr<WindowController> makeRTFWindowController(const QString& name) {
  // Titled, closable and minimisable; the size follows the content.
  auto window = std::make_unique<QDialog>();
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  // The name is the translation key of the title and also, untranslated, the resource's file name.
  // The temporary byte array lives until this statement ends, long enough for the lookup.
  window->setWindowTitle(bundle::text(name.toUtf8().constData()));
  std::unique_ptr<QTextDocument> document = attributedStringFromRTF(name);
  if (!document) document = std::make_unique<QTextDocument>();
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(new RTFView(std::move(document)));

  auto controller = std::make_unique<WindowController>(std::move(window));
  controller->centerWindow();
  return controller;
}

std::unique_ptr<QTextDocument> attributedStringFromRTF(const QString& name) {
  const QString base = QStringLiteral(":/documents/") + name;
  // An empty .html file still counts as found, so the .md file is not tried then.
  if (const auto html = readResource(base + QStringLiteral(".html"))) {
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(*html);
    return document;
  }
  if (const auto markdown = readResource(base + QStringLiteral(".md"))) {
    auto document = std::make_unique<QTextDocument>();
    document->setMarkdown(*markdown, QTextDocument::MarkdownDialectGitHub);
    return document;
  }
  return nullptr;
}

}  // namespace colophix
