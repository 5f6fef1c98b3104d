// The pieces around a run: the definition, descriptor lists, one end per run, the text-field
// transformer and saved workflows.
#include "ActionTestSupport.h"

#include <action/DescriptorList.h>
#include <action/StringToNumberValueTransformer.h>
#include <action/WorkflowFile.h>

#include <platform/PropertyList.h>

#include <QFile>

#include <limits>

using namespace action;

namespace actiontest {
namespace {

TEST(ActionParts, TheDefinitionHoldsTheParametersTheRunReads) {
  const QVariantMap defaults =
      PDF_Vindorax_Action::bundleDefinition().value(QStringLiteral("AMDefaultParameters")).toMap();
  EXPECT_EQ(defaults.value(QStringLiteral("replaceExistingFiles")).typeId(), QMetaType::Bool);
  EXPECT_EQ(defaults.value(QStringLiteral("saveOutputAtInputLocation")).typeId(), QMetaType::Bool);
  EXPECT_EQ(defaults.value(QStringLiteral("postfix")).typeId(), QMetaType::QString);
  EXPECT_GT(defaults.value(QStringLiteral("imageQuality")).toDouble(), 0.0);
  EXPECT_LE(defaults.value(QStringLiteral("imageQuality")).toDouble(), 1.0);
  EXPECT_GT(defaults.value(QStringLiteral("imageResolution")).toDouble(), 0.0);
  // A new action starts with exactly these defaults, before anything is set on it.
  EXPECT_EQ(PDF_Vindorax_Action().parameters(), defaults);
}

// With two items the valid indexes are 1 and 2, and both neighbours, 0 and 3, give nothing. A
// relative path is joined to the given folder, while an absolute one ignores it.
TEST(ActionParts, DescriptorsAreNumberedFromOne) {
  const DescriptorList list =
      DescriptorList::ofPaths({QStringLiteral("a.pdf"), QStringLiteral("/b.pdf")}, QStringLiteral("/work"));
  EXPECT_EQ(list.numberOfItems(), 2);
  EXPECT_FALSE(list.descriptorAtIndex(0));
  EXPECT_FALSE(list.descriptorAtIndex(3));
  EXPECT_EQ(list.descriptorAtIndex(1)->fileURLValue()->toLocalFile(), QStringLiteral("/work/a.pdf"));
  EXPECT_EQ(list.descriptorAtIndex(2)->fileURLValue()->toLocalFile(), QStringLiteral("/b.pdf"));
  // Neither text nor a web address yields a file URL, and this is how a run can tell files from
  // other items.
  EXPECT_FALSE(Descriptor::withText(QStringLiteral("x")).fileURLValue());
  EXPECT_FALSE(Descriptor::withFileURL(QUrl(QStringLiteral("https://x.org/a.pdf"))).fileURLValue());
}

// Ends twice within one run, first with an error and then without, to show which end gets through.
class EndingAction : public BundleAction {
 public:
  EndingAction() : BundleAction({}) {}

 protected:
  void run(const QVariant&) override {
    setOutput({QStringLiteral("/out.pdf")});
    finishRunningWithError(QStringLiteral("first"));
    finishRunningWithError(std::nullopt);
  }
};

// If the second end got through, the list would hold "first" and an empty string. No events are
// processed before the checks, so the end has to arrive during the call itself.
TEST(ActionParts, ARunEndsOnce) {
  EndingAction action;
  QStringList errors;
  QObject::connect(&action, &BundleAction::runFinished,
                   [&errors](const QStringList&, const QString& error) { errors.append(error); });
  action.runAsynchronouslyWithInput({});
  EXPECT_EQ(errors, QStringList{QStringLiteral("first")});
  EXPECT_FALSE(action.isRunning());
}

// The two directions are not mirror images. Numbers become text and other values become an invalid
// QVariant; in reverse, text becomes an int and values that are not text become invalid.
TEST(ActionParts, TransformerShowsNumbersAsTextAndReadsTextLikeAtoi) {
  using T = StringToNumberValueTransformer;
  EXPECT_EQ(T::transformedValue(42), QStringLiteral("42"));
  EXPECT_EQ(T::transformedValue(2.5), QStringLiteral("2.5"));
  // A whole double is shown without a fraction, and a value beyond the range of int, such as 2 to
  // the power of 40, keeps all its digits.
  EXPECT_EQ(T::transformedValue(144.0), QStringLiteral("144"));
  EXPECT_EQ(T::transformedValue(qint64(1) << 40), QStringLiteral("1099511627776"));
  EXPECT_FALSE(T::transformedValue(QVariant()).isValid());
  EXPECT_FALSE(T::transformedValue(QStringLiteral("42")).isValid());

  struct Case {
    const char* text;
    int expected;
  };
  // Leading spaces are skipped and reading stops at the first character that is no digit, so "
  // 17abc" gives 17. Text without a number gives 0 and not an invalid value. Numbers too large for
  // an int stop at its limits, a case the C function leaves undefined.
  for (const Case& c : {Case{"  17abc", 17}, Case{"abc", 0}, Case{"", 0}, Case{"-12", -12}, Case{"+7", 7},
                        Case{"99999999999", std::numeric_limits<int>::max()},
                        Case{"-99999999999", std::numeric_limits<int>::min()}}) {
    const QVariant number = T::reverseTransformedValue(QString::fromUtf8(c.text));
    EXPECT_EQ(number.typeId(), QMetaType::Int) << c.text;
    EXPECT_EQ(number.toInt(), c.expected) << c.text;
  }
  EXPECT_FALSE(T::reverseTransformedValue(QVariant()).isValid());
  EXPECT_FALSE(T::reverseTransformedValue(12).isValid());
}

class WorkflowFileTest : public ActionTest {};

// Goes through the outcomes of read() in turn: no file, a good file, values of the wrong type, and
// a file that is no property list.
TEST_F(WorkflowFileTest, SavedValuesGoOverTheDefaultsAndWrongTypesAreRefused) {
  const QVariantMap defaults =
      PDF_Vindorax_Action::bundleDefinition().value(QStringLiteral("AMDefaultParameters")).toMap();
  // The folder "saved" does not exist yet, so the write below also has to make it.
  const QString file = path("saved/Test.workflow");
  const platform::Result<QVariantMap> missing = WorkflowFile::read(file, defaults);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.value, defaults);

  // "somethingElse" has no expected type and has to come through untouched, while "postfix" is not
  // saved and has to come from the defaults.
  QVariantMap saved{{QStringLiteral("imageQuality"), 0.4},
                    {QStringLiteral("stripMetadata"), true},
                    {QStringLiteral("somethingElse"), QStringLiteral("kept")}};
  ASSERT_TRUE(WorkflowFile::write(file, saved));
  const platform::Result<QVariantMap> read = WorkflowFile::read(file, defaults);
  ASSERT_TRUE(read) << qPrintable(read.error);
  EXPECT_DOUBLE_EQ(read.value.value(QStringLiteral("imageQuality")).toDouble(), 0.4);
  EXPECT_TRUE(read.value.value(QStringLiteral("stripMetadata")).toBool());
  EXPECT_EQ(read.value.value(QStringLiteral("postfix")), defaults.value(QStringLiteral("postfix")));
  EXPECT_EQ(read.value.value(QStringLiteral("somethingElse")), QStringLiteral("kept"));

  // Text for a number, text for a switch, a number for text, and at last a list where a dictionary
  // belongs. They are written through PropertyList directly, because WorkflowFile::write takes
  // only a dictionary.
  for (const QVariant& wrong :
       {QVariant(QVariantMap{{QStringLiteral("imageQuality"), QStringLiteral("high")}}),
        QVariant(QVariantMap{{QStringLiteral("replaceExistingFiles"), QStringLiteral("yes")}}),
        QVariant(QVariantMap{{QStringLiteral("outputPath"), 3}}), QVariant(QVariantList{1, 2})}) {
    ASSERT_TRUE(platform::PropertyList::writeFile(file, wrong));
    const platform::Result<QVariantMap> refused = WorkflowFile::read(file, defaults);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error.contains(file));
  }
  // Here the property list itself is cut off, so the failure comes from parsing and not from the
  // check of types.
  QFile broken(file);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("<plist><dict><key>");
  broken.close();
  EXPECT_FALSE(WorkflowFile::read(file, defaults));
}

}  // namespace
}  // namespace actiontest
