// The intent, response and code types, and the dispatch to handlers.
#include "IntentsTestSupport.h"

#include <intents/CreateBitmapPDFIntent.h>
#include <intents/CreateBitmapPDFIntentHandler.h>
#include <intents/CreateCompressedPDFIntent.h>
#include <intents/CreateCompressedPDFIntentHandler.h>
#include <intents/IntentHandler.h>
#include <intents/RunImageExtractionIntent.h>
#include <intents/RunImageExtractionIntentHandler.h>

#include <QJsonArray>

using namespace intents;

namespace intentstest {
namespace {

// Checks the intent types by themselves, without a fixture or an engine of their own.
// IntentHandler chooses a handler by the kind of intent it is given, and OtherIntent is a kind it
// has no handler for. The other tests hold down the raw numbers of the response codes, the
// difference between files that are unset and files that are empty, and the JSON form of a
// response.
class OtherIntent : public Intent {
 public:
  QString name() const override { return QStringLiteral("Other"); }
};

TEST(IntentTypes, EveryRequestGetsAFreshHandlerOfItsIntentsClass) {
  const IntentHandler extension;
  const CreateCompressedPDFIntent compress;
  // All three handlers stay alive together, so different addresses prove different objects; the
  // address of a freed one could be used again.
  const auto first = extension.handlerForIntent(compress);
  const auto second = extension.handlerForIntent(compress);
  const auto third = extension.handlerForIntent(compress);
  ASSERT_TRUE(first && second && third);
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_TRUE(dynamic_cast<CreateCompressedPDFIntentHandler*>(first.get()));
  // The handler is not stored, so the cast pointer is only tested for null inside this check and
  // must not be kept.
  EXPECT_TRUE(dynamic_cast<RunImageExtractionIntentHandler*>(
      extension.handlerForIntent(RunImageExtractionIntent()).get()));
  EXPECT_TRUE(
      dynamic_cast<CreateBitmapPDFIntentHandler*>(extension.handlerForIntent(CreateBitmapPDFIntent()).get()));
}

TEST(IntentTypes, AnUnknownIntentGetsNoHandlerInsteadOfAStop) {
  EXPECT_EQ(IntentHandler().handlerForIntent(OtherIntent()), nullptr);
}

TEST(IntentTypes, AHandlerGivenAnotherIntentRefusesIt) {
  const auto handler = IntentHandler().handlerForIntent(CreateCompressedPDFIntent());
  QList<FileResolutionResult> resolved;
  // resolved is read straight after this call, so the handler has to run the callback before it
  // returns.
  handler->resolveFiles(RunImageExtractionIntent(),
                        [&](const QList<FileResolutionResult>& r) { resolved = r; });
  // A refusal is a list with one unsupported entry, which a caller can tell from an empty list.
  EXPECT_EQ(resolved, QList<FileResolutionResult>{FileResolutionResult::unsupported()});
  Answers answers;
  // The wrong intent still gets its one answer, so a caller waiting on the completion is not left
  // hanging.
  handler->handle(RunImageExtractionIntent(), answers.completion());
  ASSERT_EQ(answers.count(), 1);
  EXPECT_EQ(answers.first().code(), IntentResponseCode::failure);
}

TEST(IntentTypes, ResponseCodesComeFromZeroToSix) {
  // Each number from 0 to 6 must convert to a code and back to itself.
  for (qint64 raw = 0; raw <= 6; ++raw) {
    const std::optional<IntentResponseCode> code = responseCodeFromRawValue(raw);
    ASSERT_TRUE(code) << raw;
    EXPECT_EQ(rawValue(*code), raw);
  }
  // 7 and -1 lie just outside the range. The low 32 bits of the smallest qint64 are all zero, so a
  // conversion that narrowed it before checking would take it for 0.
  for (qint64 raw : {qint64(7), qint64(-1), std::numeric_limits<qint64>::min()})
    EXPECT_FALSE(responseCodeFromRawValue(raw)) << raw;
  // The loop above would also pass with the names in another order, so the numbers of these two,
  // which the JSON form shows, are fixed here.
  EXPECT_EQ(rawValue(IntentResponseCode::success), 4);
  EXPECT_EQ(rawValue(IntentResponseCode::failure), 5);
}

TEST(IntentTypes, ResponsesStartUnansweredAndSuccessCarriesItsFiles) {
  EXPECT_EQ(CreateCompressedPDFIntentResponse().code(), IntentResponseCode::unspecified);
  EXPECT_FALSE(CreateCompressedPDFIntentResponse().files());

  // Success with no files still sets the list, so files() holds an empty list here but no value in
  // a response that was never given one.
  const RunImageExtractionIntentResponse empty = RunImageExtractionIntentResponse::success({});
  EXPECT_EQ(empty.code(), IntentResponseCode::success);
  ASSERT_TRUE(empty.files());
  EXPECT_TRUE(empty.files()->isEmpty());

  const CreateBitmapPDFIntentResponse failure(IntentResponseCode::failure);
  EXPECT_EQ(failure.code(), IntentResponseCode::failure);
  EXPECT_FALSE(failure.files());
}

TEST(IntentTypes, JsonFormNamesFilesAndFailures) {
  CreateBitmapPDFIntentResponse response(IntentResponseCode::failure);
  response.setFiles(
      {IntentFile::fileWithFileURL(QUrl::fromLocalFile(QStringLiteral("/r/A B.pdf")),
                                   QStringLiteral("Report.pdf"), QStringLiteral("com.adobe.pdf"))});
  response.setFailedFiles({{QStringLiteral("/in/x.pdf"), QStringLiteral("cannot open")}});
  const QJsonObject json = response.toJson();
  EXPECT_EQ(json.value(QStringLiteral("code")).toInt(), 5);
  EXPECT_EQ(json.value(QStringLiteral("codeName")).toString(), QStringLiteral("failure"));
  const QJsonObject file = json.value(QStringLiteral("files")).toArray().at(0).toObject();
  EXPECT_EQ(file.value(QStringLiteral("path")).toString(), QStringLiteral("/r/A B.pdf"));
  // The URL form encodes the space as %20, while path keeps it as it is.
  EXPECT_EQ(file.value(QStringLiteral("url")).toString(), QStringLiteral("file:///r/A%20B.pdf"));
  // The name given with the file wins over the last part of its path, which is "A B.pdf".
  EXPECT_EQ(file.value(QStringLiteral("filename")).toString(), QStringLiteral("Report.pdf"));
  EXPECT_EQ(
      json.value(QStringLiteral("failedFiles")).toArray().at(0).toObject().value(QStringLiteral("error")),
      QStringLiteral("cannot open"));
}

}  // namespace
}  // namespace intentstest
