/*
 * Checks the font look and the icons that a task gets from the auto-format rules of its database.
 * Both are computed together when either is first asked for, and are then kept behind the
 * ColorCodingCalculated flag. The tests change the tasks or the rules and watch when the kept
 * result stays and when it is computed anew. The fixture supplies a database with a starred and a
 * plain task, plus a rule that matches the starred one. The last test makes the rule's condition
 * fail and checks the message and the flag.
 */
#include "dbsettings/AutoFormatMng.h"
#include "database/TavoroDataBase.h"
#include "database/ZuvFilteringProvider.h"
#include "filters/FilterScript.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlLayer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Members are initialised in the order of declaration, so Db has to stay first: both tasks are
// created in its tree and live no longer than it does.
struct TFixture
{
    std::unique_ptr<TTavoroDataBase> Db = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
    TTaskNode *Starred = Db->TaskTreeRoot()->AddChild(QStringLiteral("Starred"), -1);
    TTaskNode *Plain = Db->TaskTreeRoot()->AddChild(QStringLiteral("Plain"), -1);

    TFixture() { Starred->SetStarred(true); }

    // A rule for starred tasks: bold red text and a star icon in slot 0.
    TAutoFormatItem *AddStarredRule()
    {
        TXMLDocument doc;
        doc.LoadFromString(QStringLiteral("<C><RootRule><Rule Field='Starred' ConditionID='310'/></RootRule></C>"));
        auto *item = new TAutoFormatItem();
        QStringList errors;
        // Field names in the condition are resolved against the field definitions of this
        // database, so the rule cannot be loaded without one. What went wrong is printed if
        // loading fails.
        EXPECT_TRUE(item->Condition()->LoadFromXML(doc.DocumentElement(), Db->FilteringProvider().FieldDefs(), &errors))
            << errors.join('\n').toStdString();
        item->SetFormatEnabled(true);
        item->Format().Bold = 1;
        item->Format().FontColor = 0xFF;
        item->SetIconEnabled(true);
        item->IconStruct().IconPos = 0;
        item->IconStruct().IconIndex = 3;
        item->IconStruct().IconHint = QStringLiteral("star");
        // The manager owns the rule from here on. The returned pointer serves for later changes
        // and is stale once the manager is cleared.
        Db->AutoFormatManager().AutoFormatItems().Add(item);
        return item;
    }
};

} // namespace

TEST(TaskColorCoding, RuleLookAndIconsAreComputedOnFirstAskAndKeptUntilTheFlagIsCleared)
{
    TFixture f;
    f.AddStarredRule();
    EXPECT_FALSE(f.Starred->ColorCodingCalculated());

    const TColorCodingIcons *icons = f.Starred->GetColorCodeIcons();
    ASSERT_TRUE(icons);
    ASSERT_EQ(icons->size(), 1u);
    EXPECT_EQ(icons->front().IconIndex, 3);
    EXPECT_EQ(icons->front().IconHint, QStringLiteral("star"));
    EXPECT_TRUE(f.Starred->ColorCodingCalculated());
    EXPECT_EQ(f.Starred->GetResultedColorCodingFont().Bold, 1);
    EXPECT_EQ(f.Starred->GetResultedColorCodingFont().FontColor, 0xFF);

    // The look is asked first: the icons come with it.
    EXPECT_EQ(f.Plain->GetResultedColorCodingFont().Bold, ccUnsetByte);
    EXPECT_TRUE(f.Plain->ColorCodingCalculated());
    // No rule matched and no icon list was ever made for this task, so the answer is null and not
    // an empty list.
    EXPECT_EQ(f.Plain->GetColorCodeIcons(), nullptr);

    // A change of the task alone does not make it recalculate.
    f.Starred->SetStarred(false);
    f.Plain->SetStarred(true);
    // Both tasks now show the opposite of their present stars; the stale result stays until
    // someone clears the flag.
    EXPECT_EQ(f.Starred->GetColorCodeIcons()->size(), 1u);
    EXPECT_EQ(f.Starred->GetResultedColorCodingFont().Bold, 1);
    EXPECT_EQ(f.Plain->GetColorCodeIcons(), nullptr);

    // Clearing the branch of the root reaches both tasks below it. It resets the flag only; the
    // new result is computed at the next request.
    f.Db->ClearColorCodingRecalculationFlagForBranch(f.Db->TaskTreeRoot());
    EXPECT_FALSE(f.Starred->ColorCodingCalculated());
    // A task that once had icons returns an empty list, while one that never had any returns null,
    // as Plain did above. Callers have to handle both.
    ASSERT_TRUE(f.Starred->GetColorCodeIcons());
    EXPECT_TRUE(f.Starred->GetColorCodeIcons()->empty());
    EXPECT_EQ(f.Starred->GetResultedColorCodingFont().Bold, ccUnsetByte);
    ASSERT_TRUE(f.Plain->GetColorCodeIcons());
    EXPECT_EQ(f.Plain->GetColorCodeIcons()->size(), 1u);
    EXPECT_EQ(f.Plain->GetResultedColorCodingFont().FontColor, 0xFF);
}

TEST(TaskColorCoding, IconsOutliveTheRulesTheyCameFrom)
{
    TFixture f;
    f.AddStarredRule();
    ASSERT_EQ(f.Starred->GetColorCodeIcons()->size(), 1u);
    // Replacing the rules frees their icon records while the task still counts as calculated.
    f.Db->AutoFormatManager().Clear();
    ASSERT_TRUE(f.Starred->ColorCodingCalculated());
    // The task must hold its own copies of the icon records, hint text included; pointers into the
    // rules would dangle after Clear.
    ASSERT_EQ(f.Starred->GetColorCodeIcons()->size(), 1u);
    EXPECT_EQ(f.Starred->GetColorCodeIcons()->front().IconHint, QStringLiteral("star"));
}

TEST(TaskColorCoding, TaskWithoutDatabaseHasNoIconsAndAnUnsetLook)
{
    TTaskNode task(nullptr);
    task.SetUseCustomColorCoding(true);
    // Without a database there are no rules to evaluate, even with custom color coding switched
    // on. The flag stays off, since nothing was computed.
    EXPECT_EQ(task.GetColorCodeIcons(), nullptr);
    recColorCodingData unset;
    InitColorCodingData(unset);
    EXPECT_FALSE(IsColorCodingDataDifferent(task.GetResultedColorCodingFont(), unset));
    EXPECT_FALSE(task.ColorCodingCalculated());
}

TEST(TaskColorCoding, FailuresOfTheRulesAreReportedAsInternalErrors)
{
    struct TCase
    {
        bool IconEnabled;
        const char *Expected;
    };
    // With the icon enabled, evaluating the icons fails first and reports under its own name;
    // without it, the same division fails in the calculation of the look. The texts are compared
    // whole, so a change to either message has to be repeated here.
    const TCase cases[] = {
        {true, "Internal error: FZUVDatabase.FAutoFormatManager.EvaluateColorCodingIcons: Exception Division by zero"},
        {false, "Internal error: FZUVDatabase.FZUVDatabase.RecalculateTaskColorCoding. Exception Division by zero"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Expected);
        TFixture f;
        TAutoFormatItem *rule = f.AddStarredRule();
        rule->SetIconEnabled(c.IconEnabled);
        // Effort minus itself is 0 whatever the effort is, so the division fails for every task
        // and needs no special data.
        rule->Condition()->SetupQuery(f.Db->FilteringProvider().FieldDefs(),
                                      ExpressionToFilterProgram(QStringLiteral("(Effort div (Effort - Effort)) = 0")));
        try {
            f.Starred->GetColorCodeIcons();
            ADD_FAILURE() << "no error";
        } catch (const TZUVInternalError &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Expected));
        }
        // A failed calculation must not count as done, or the next request would return a result
        // that was never completed.
        EXPECT_FALSE(f.Starred->ColorCodingCalculated());
    }
}
