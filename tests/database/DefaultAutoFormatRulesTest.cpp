/*
 * Checks the built-in auto-format rules and icons that a database restores on request, from the
 * pictures drawn for icon captions to what the rules show on tasks. The first two tests read
 * pixels, once from pictures made straight from a caption and once from the icon files in the
 * restored library. The other two compare the restored rules and icons with fixed values, then run
 * the rules over a few tasks. Rules name their icons by position in the image library, so the
 * order of both lists matters.
 */
#include "dbsettings/AutoFormatMng.h"
#include "database/DefaultIcons.h"
#include "dbsettings/ImageLibrary.h"
#include "database/TavoroDataBase.h"
#include "foundation/DateTimeUtils.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// The captions of the icons the rules show at a task's positions, in position order.
QStringList IconsOf(TTavoroDataBase &aDb, TTaskNode *aTask)
{
    std::unique_ptr<TColorCodingIconList> icons;
    aDb.AutoFormatManager().EvaluateColorCodingIcons(aTask, icons);
    QStringList result;
    if (icons)
        for (const recColorCodingIcon *icon : *icons)
            result << QStringLiteral("%1:%2").arg(icon->IconPos).arg(
                          icon->IconIndex < 0 ? QStringLiteral("-") : aDb.AutoFormatImageLibrary().Items(icon->IconIndex)->Caption);
    // Sorted as text, which equals position order as long as positions have one digit. Within one
    // position the shorter of "0:goal!" and "0:goal!_completed" comes first.
    result.sort();
    return result;
}

// The colour a pixel reads as: "grey" when barely saturated, otherwise by its hue. Gold reads as
// yellow and bronze as orange.
std::string ColourName(QRgb aPixel)
{
    const QColor c = QColor::fromRgba(aPixel);
    if (c.alpha() < 200)
        return "transparent";
    if (c.hsvSaturation() < 50)
        return "grey";
    const int hue = c.hsvHue();
    // Upper hue limits in rising order; the first one above the hue wins. Hue 50 fails 15 and 38
    // and is below 66, so it is yellow. Red has two entries because the hue circle wraps round,
    // and Qt's hues end at 359. Colours without a hue have saturation 0 and have already left as
    // grey.
    const struct
    {
        int Below;
        const char *Name;
    } ranges[] = {{15, "red"}, {38, "orange"}, {66, "yellow"}, {165, "green"}, {252, "blue"},
                  {295, "purple"}, {345, "pink"}, {361, "red"}};
    for (const auto &r : ranges)
        if (hue < r.Below)
            return r.Name;
    return "?";
}

// The pixel (x, y) of an icon file's first image, as IconFileFromImages writes it: 32-bit rows
// from the bottom up, blue, green, red, alpha.
QRgb IconFilePixel(const QByteArray &aIconFile, int aX, int aY)
{
    const auto *data = reinterpret_cast<const uchar *>(aIconFile.constData());
    // An icon directory stores a side of 256 as 0, since the field is one byte. The value serves
    // as width and height here, so the image must be square.
    const int size = data[6] == 0 ? 256 : data[6];
    const quint32 offset = qFromLittleEndian<quint32>(data + 6 + 12);
    // Skips the 40-byte bitmap header, then counts rows from the bottom. For (8, 8) in a 16-pixel
    // image that is row 7, so pixel 7 * 16 + 8 = 120 and byte 480 of the pixel data.
    const uchar *pixel = data + offset + 40 + ((size - 1 - aY) * size + aX) * 4;
    return qRgba(pixel[2], pixel[1], pixel[0], pixel[3]);
}

// Keeps the opacity alone, so two pictures of one outline in different colours compare equal.
QImage AlphaOf(const QImage &aImage)
{
    return aImage.convertToFormat(QImage::Format_Alpha8);
}

} // namespace

TEST(DefaultAutoFormatRules, PicturesFollowTheirCaptions)
{
    // The colour at the centre of the picture, where each coloured shape has its fill.
    const struct
    {
        const char *Caption;
        const char *Colour;
    } cases[] = {
        {"flag-red", "red"},          {"flag-green", "green"},       {"flag-blue", "blue"},
        {"flag-yellow", "yellow"},    {"flag-orange", "orange"},     {"flag-pink", "pink"},
        {"flag-purple", "purple"},    {"flag_green", "green"},       {"flag_purple", "purple"},
        {"bullet_red", "red"},        {"bullet_green", "green"},     {"bullet_blue", "blue"},
        {"bullet_orange", "orange"},  {"tag_red", "red"},            {"tag_pink", "pink"},
        {"tag_yellow", "yellow"},     {"award_star_silver", "grey"}, {"award_star_gold", "yellow"},
        {"award_star_bronze", "orange"}, {"medal_silve", "grey"},    {"medal_gold", "yellow"},
        {"medal_bronze", "orange"},   {"note", "yellow"},            {"note_gray", "grey"},
        {"lightbulb", "yellow"},      {"lightbulb_off", "grey"},     {"goal!", "red"},
        {"goal!_gray", "grey"},       {"goal!_completed", "green"},  {"dependency_complete", "green"},
        {"dependency_complete_gray", "grey"}, {"reminder-yellow", "yellow"}, {"heart", "red"},
        {"tick", "green"},
    };
    for (const auto &c : cases)
        for (const int size : {16, 24, 72}) {
            const QImage picture = DefaultCaptionPicture(QString::fromLatin1(c.Caption), size);
            // Fatal on a wrong size, because the pixel read next would then miss the centre or lie
            // outside the picture.
            ASSERT_EQ(picture.size(), QSize(size, size)) << c.Caption;
            EXPECT_EQ(ColourName(picture.pixel(size / 2, size / 2)), c.Colour) << c.Caption << " at " << size;
        }

    // The kind word picks the shape whatever the colour; other kinds have other shapes.
    const auto shape = [](const char *aCaption) { return AlphaOf(DefaultCaptionPicture(QString::fromLatin1(aCaption), 24)); };
    for (const auto &[a, b] : {std::pair{"flag-red", "flag-green"}, {"flag-red", "flag_purple"},
                               {"bullet_red", "bullet_blue"}, {"tag_green", "tag_yellow"},
                               {"award_star_gold", "star"}, {"goal!", "goal!_completed"}})
        EXPECT_EQ(shape(a), shape(b)) << a << " and " << b;
    const char *const kinds[] = {"flag_red", "bullet_red", "tag_red", "star", "medal_gold", "heart", "note",
                                 "folder", "lock", "lock_open", "emoticon_smile", "user", "group"};
    for (const char *a : kinds)
        for (const char *b : kinds) {
            // Takes each pair once and leaves out a kind against itself: 13 kinds give 13 * 12 / 2
            // = 78 comparisons.
            if (qstrcmp(a, b) < 0) {
                EXPECT_NE(shape(a), shape(b)) << a << " and " << b;
            }
        }
}

// The block at an index must hold the picture that the caption at the same index asks for; lists
// that slipped apart would show a wrong colour here.
TEST(DefaultAutoFormatRules, RestoredIconsCarryTheirCaptionsPictures)
{
    auto db = NewDatabase();
    // Null for both targets means the database's own rule manager and image library.
    db->RestoreDefaultAutoformatIconsAndRules(nullptr, nullptr);
    const TImageLibraryManager &icons = db->AutoFormatImageLibrary();
    // Index: its caption, its colour; the first image is 16 pixels square.
    for (const auto &[index, colour] : {std::pair{0, "red"}, {1, "green"}, {8, "green"}, {18, "red"},
                                        {20, "blue"}, {21, "orange"}, {31, "pink"}})
        EXPECT_EQ(ColourName(IconFilePixel(icons.IconsBlockStream().GetBlock(index), 8, 8)), colour)
            << icons.Items(index)->Caption.toStdString();
}

TEST(DefaultAutoFormatRules, RestoreReplacesRulesAndIcons)
{
    auto db = NewDatabase();
    EXPECT_EQ(db->AutoFormatManager().AutoFormatItems().Count(), 0);
    EXPECT_EQ(db->AutoFormatImageLibrary().Count(), 0);
    // An extra rule and a switched-off manager give the restore something to undo: appending would
    // end with 21 rules, and Enabled must come back on.
    db->AutoFormatManager().AutoFormatItems().Add(new TAutoFormatItem());
    db->AutoFormatManager().SetEnabled(false);

    db->RestoreDefaultAutoformatIconsAndRules(nullptr, nullptr);
    const TAutoFormatItems &rules = db->AutoFormatManager().AutoFormatItems();
    EXPECT_TRUE(db->AutoFormatManager().Enabled());
    ASSERT_EQ(rules.Count(), 20);
    const struct
    {
        const char *Name;
        bool Enabled;
        // Compared as text, exactly as GetVisualExpression writes it, so a change in brackets or
        // spacing fails too. Dates count in days: now - 1 is one day ago, and 0.0104166667 is 15 /
        // 1440, fifteen minutes.
        const char *Expression;
    } expected[] = {
        {"--- Default Rules ---", false, ""},
        {"No icon 0", true, "((Goal=0) AND (not(IsFolder)))"},
        {"Any Goal Completed", true, "((Goal<>0) AND (Complete))"},
        {"Weekly Goal Hidden", true, "((Goal=1) AND (HideInToDo))"},
        {"Weekly Goal", true, "((Goal=1))"},
        {"Folder", true, "((IsFolder))"},
        {"Reminder", true, "((Reminder))"},
        {"No icon 2", true, "((IsEmptyStr(Notes)))"},
        {"Notes", true, "((not IsEmptyStr(Notes)))"},
        {"No icon 3", true, "((not(HasDependency)))"},
        {"Dependency", true, "((HasIncompleteDependency))"},
        {"Dependency Done Completed", true, "((Complete) AND (HasDependency))"},
        {"Dependency Done", true, "((HasDependency))"},
        {"--- Add custom rules here ---", false, ""},
        {"Custom rule", false, "((ContainsText(Caption,'custom')))"},
        {"--- End of custom rules ---", false, ""},
        {"--- Optional (check to activate) ---", false, ""},
        {"New Task", false, "((DateTimeCompareOnAfter(CreatedDateTime,now - 1)))"},
        {"Updated within 15 min", true, "((DateTimeCompareOnAfter(ModifiedDateTime,now - 0.0104166667)))"},
        {"--- End of optional rules ---", false, ""},
    };
    for (int i = 0; i < 20; ++i) {
        const TAutoFormatItem &rule = *rules.Items(i);
        EXPECT_EQ(rule.Name(), QString::fromLatin1(expected[i].Name)) << i;
        EXPECT_EQ(rule.Enabled(), expected[i].Enabled) << i;
        EXPECT_EQ(rule.Condition()->GetVisualExpression(), QString::fromLatin1(expected[i].Expression)) << i;
        // Positions 1, 7, 9 and 18 are the three "No icon" rules and "Updated within 15 min"; they
        // expect 0, the others, headings included, 2.
        const bool indent = i != 1 && i != 7 && i != 9 && i != 18;
        EXPECT_EQ(rule.Format().Options_NotUsed, indent ? 2 : 0) << i;
    }
    // Rule 2 is "Any Goal Completed", and its icon 61 must be the "goal!_completed" checked
    // further down. Inserting an icon before that one would shift the number.
    EXPECT_EQ(rules.Items(2)->IconStruct().IconIndex, 61);
    EXPECT_EQ(rules.Items(2)->IconStruct().IconType, 3);
    EXPECT_EQ(rules.Items(17)->IconStruct().IconHint, QStringLiteral("New Task"));
    EXPECT_EQ(rules.Items(17)->IconStruct().IconPos, 4);
    EXPECT_TRUE(rules.Items(18)->FormatEnabled());
    EXPECT_EQ(rules.Items(18)->Format().SideBarColor, 13168351);

    const TImageLibraryManager &icons = db->AutoFormatImageLibrary();
    ASSERT_EQ(icons.Count(), 92);
    EXPECT_EQ(icons.Items(0)->Caption, QStringLiteral("flag-red"));
    EXPECT_EQ(icons.Items(61)->Caption, QStringLiteral("goal!_completed"));
    EXPECT_EQ(icons.Items(69)->Caption, QStringLiteral("note"));
    EXPECT_EQ(icons.Items(91)->Caption, QStringLiteral("Modified Recently"));
    for (int i : {0, 6, 7, 70, 71, 91})
        EXPECT_TRUE(TImageLibraryManager::IsIconData(icons.IconsBlockStream().GetBlock(i))) << i;

    // Restoring again gives the same sets, not more.
    db->RestoreDefaultAutoformatIconsAndRules(nullptr, nullptr);
    // Both references were taken before the second restore, so it must refill the same objects and
    // not put new ones in their place.
    EXPECT_EQ(rules.Count(), 20);
    EXPECT_EQ(icons.Count(), 92);

    // Into other objects: the database's own stay as they are.
    TAutoFormatManager other(db->AutoFormatManager().IZUVFieldDef(), db->AutoFormatManager().FilterObjName());
    TImageLibraryManager otherIcons;
    db->RestoreDefaultAutoformatIconsAndRules(&other, &otherIcons);
    EXPECT_EQ(other.AutoFormatItems().Count(), 20);
    EXPECT_EQ(otherIcons.Count(), 92);
}

TEST(DefaultAutoFormatRules, DefaultRulesMarkTasks)
{
    auto db = NewDatabase();
    db->RestoreDefaultAutoformatIconsAndRules(nullptr, nullptr);
    TTaskNode *root = db->TaskTreeRoot();
    TTaskNode *plain = root->AddChild(QStringLiteral("plain"), -1);
    // Dates count in days, so this is a day back and the fifteen-minute rule does not match the
    // task.
    plain->SetModifiedDateTimeRaw(Now() - 1);
    TTaskNode *noted = root->AddChild(QStringLiteral("noted"), -1);
    noted->Note() = QStringList{QStringLiteral("text")};
    noted->SetModifiedDateTimeRaw(Now() - 1);
    TTaskNode *goal = root->AddChild(QStringLiteral("goal"), -1);
    goal->SetTheGoal(1);
    TTaskNode *doneGoal = root->AddChild(QStringLiteral("done goal"), -1);
    doneGoal->SetTheGoal(1);
    doneGoal->SetCompletionDateTime(Now());
    TTaskNode *folder = root->AddChild(QStringLiteral("folder"), -1);
    folder->SetIsFolder(true);

    // A "-" is a rule that matched with a negative icon index. The plain task meets "No icon 0",
    // "No icon 2" and "No icon 3"; with a note, "Notes" takes position 2 in place of "No icon 2".
    EXPECT_EQ(IconsOf(*db, plain), (QStringList{"0:-", "2:-", "3:-"}));
    EXPECT_EQ(IconsOf(*db, noted), (QStringList{"0:-", "2:note", "3:-"}));
    EXPECT_EQ(IconsOf(*db, goal).first(), QStringLiteral("0:goal!"));
    // The done goal also meets the weekly rule's (Goal=1), but the earlier rule for completed
    // goals has the position. Were both shown, "0:goal!" would sort first and fail this check.
    EXPECT_EQ(IconsOf(*db, doneGoal).first(), QStringLiteral("0:goal!_completed"));
    EXPECT_EQ(IconsOf(*db, folder).first(), QStringLiteral("0:folder"));

    // Changed a moment ago: the side bar is coloured; a day ago: nothing.
    recColorCodingData look;
    // Ten minutes, 10 / 1440 of a day, lies inside the rule's 15 / 1440.
    goal->SetModifiedDateTimeRaw(Now() - 10.0 / 1440);
    EXPECT_TRUE(db->AutoFormatManager().EvaluateColorCodingFormat(goal, look));
    EXPECT_EQ(look.SideBarColor, 13168351);
    // Wipes the goal's colour, so the next evaluation starts from an unset look.
    InitColorCodingData(look);
    EXPECT_FALSE(db->AutoFormatManager().EvaluateColorCodingFormat(plain, look));

    // "New Task" shows its icon only once switched on.
    EXPECT_FALSE(IconsOf(*db, goal).contains(QStringLiteral("4:New")));
    // Position 17 is "New Task". The goal was created moments ago, so the rule's one-day test
    // holds and its icon appears at position 4.
    db->AutoFormatManager().AutoFormatItems().Items(17)->SetEnabled(true);
    EXPECT_TRUE(IconsOf(*db, goal).contains(QStringLiteral("4:New")));

    // Clearing the database leaves no rules and no icons.
    db->Clear(true);
    EXPECT_EQ(db->AutoFormatManager().AutoFormatItems().Count(), 0);
    EXPECT_EQ(db->AutoFormatImageLibrary().Count(), 0);
}
