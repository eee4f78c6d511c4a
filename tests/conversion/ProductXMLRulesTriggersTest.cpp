/*
 * Checks that autoformat rules and trigger actions travel through the product XML only when their
 * switches are on. One database is filled with the default rules and one trigger, written first
 * with default settings and then with both sections on, and the bytes are read into two fresh
 * databases. The first reads with the switches on and must receive everything; the second reads
 * the same bytes with them off and must stay empty. Writing and reading have separate settings
 * objects, so each side is switched by itself.
 */
#include "conversion/DataBaseXML.h"
#include "conversion/XMLImportCfg.h"
#include "dbsettings/AutoFormatMng.h"
#include "dbsettings/TriggerActionManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Each database gets a new directory of its own, so the source and the two targets share no files.
std::unique_ptr<TTavoroDataBase> NewDataBase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

QStringList ChildNames(const TXMLNode &aNode)
{
    QStringList names;
    for (const TXMLNode &child : aNode.Children())
        names << child.NodeName();
    return names;
}

} // namespace

TEST(ProductXMLRulesTriggers, SectionsFollowTheirSwitchesAndRoundTrip)
{
    auto db = NewDataBase();
    db->RestoreDefaultAutoformatIconsAndRules(nullptr, nullptr);
    // Built from the inside out: the data goes into the toast, the toast into the trigger and the
    // trigger into the manager. Nothing here deletes them afterwards.
    auto *trigger = new TTriggerActionItem(QStringLiteral("Done"), trtReview);
    auto *toast = new TTriggerActionToast();
    auto *data = new TTriggerActionData();
    data->Caption = QStringLiteral("Well done");
    toast->ActionDataList().Add(data);
    trigger->TriggerActionsList().Add(toast);
    db->TriggerActionManager().Add(trigger);

    // Off by default: the converter's document carries neither section.
    {
        TXMLDocument doc;
        TXMLNode root = doc.CreateDocument(KProductXMLRootName);
        TXMLImportExportSettings settings;
        SaveDataBaseToProductXML(*db, root, settings, nullptr, true, false, false, false);
        EXPECT_FALSE(ChildNames(root).contains(QStringLiteral("AutoformatRoot")));
        EXPECT_FALSE(ChildNames(root).contains(QStringLiteral("TriggersActionsRoot")));
    }

    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(KProductXMLRootName);
    root.SetAttribute(QStringLiteral("ver"), KProductXMLVersion);
    TXMLImportExportSettings settings;
    settings.AutoFormats = true;
    settings.TriggersActions = true;
    settings.Hotkeys = true;
    SaveDataBaseToProductXML(*db, root, settings, nullptr, true, false, false, false);
    const QStringList names = ChildNames(root);
    ASSERT_TRUE(names.contains(QStringLiteral("AutoformatRoot")));
    // The two sections must be direct neighbours, after the flags and before the hot keys. indexOf
    // gives -1 for an absent name, so the last comparison also fails if HotkeysRoot was not
    // written.
    EXPECT_EQ(names.indexOf(QStringLiteral("AutoformatRoot")) + 1, names.indexOf(QStringLiteral("TriggersActionsRoot")));
    EXPECT_GT(names.indexOf(QStringLiteral("AutoformatRoot")), names.indexOf(QStringLiteral("Flags")));
    EXPECT_LT(names.indexOf(QStringLiteral("TriggersActionsRoot")), names.indexOf(QStringLiteral("HotkeysRoot")));
    const QByteArray bytes = doc.SaveToBytes();

    auto target = NewDataBase();
    TXMLDocument in;
    in.LoadFromBytes(bytes);
    QStringList errors;
    TXMLImportExportSettings readSettings;
    readSettings.AutoFormats = true;
    readSettings.TriggersActions = true;
    const QString summary =
        LoadDataBaseFromProductXML(*target, in.DocumentElement(), nullptr, readSettings, 0, true, false, &errors);
    EXPECT_TRUE(summary.contains(QStringLiteral("New autoformat rules: 20. "))) << summary.toStdString();
    // Every rule reads cleanly, the goal conditions too: their values name goal types.
    EXPECT_EQ(errors.filter(QStringLiteral("Rule: ")), QStringList());
    ASSERT_EQ(target->AutoFormatManager().AutoFormatItems().Count(), 20);
    // Only the icons the enabled rules show travel with them.
    const TAutoFormatItem &notes = *target->AutoFormatManager().AutoFormatItems().Items(8);
    // Asserted because the value is used as an index into the image library on the next line.
    ASSERT_GE(notes.IconStruct().IconIndex, 0);
    EXPECT_EQ(target->AutoFormatImageLibrary().Items(notes.IconStruct().IconIndex)->Caption, QStringLiteral("note"));
    EXPECT_EQ(target->AutoFormatManager().AutoFormatItems().Items(8)->Condition()->GetVisualExpression(),
              QStringLiteral("((not IsEmptyStr(Notes)))"));
    ASSERT_EQ(target->TriggerActionManager().Count(), 1);
    // A fresh database has its trigger manager off, as the last check below shows, so being
    // enabled here is the result of the import.
    EXPECT_TRUE(target->TriggerActionManager().Enabled());
    EXPECT_EQ(target->TriggerActionManager().Items(0)->Name(), QStringLiteral("Done"));
    EXPECT_EQ(target->TriggerActionManager().Items(0)->TriggerActionsList().Items(0)->ActionDataList().Items(0)->Caption,
              QStringLiteral("Well done"));

    // Switched off on reading: the database keeps what it has.
    auto untouched = NewDataBase();
    // Default settings leave both sections off, so the same document that filled the first target
    // adds nothing here.
    TXMLImportExportSettings off;
    const QString offSummary =
        LoadDataBaseFromProductXML(*untouched, in.DocumentElement(), nullptr, off, 0, true, false, &errors);
    EXPECT_TRUE(offSummary.contains(QStringLiteral("New autoformat rules: 0. ")));
    EXPECT_EQ(untouched->AutoFormatManager().AutoFormatItems().Count(), 0);
    EXPECT_EQ(untouched->TriggerActionManager().Count(), 0);
    EXPECT_FALSE(untouched->TriggerActionManager().Enabled());
}
