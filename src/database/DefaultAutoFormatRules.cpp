/*
 * Turns two constant tables, one of rules and one of icon captions, into serialized blocks and
 * loads these into the managers a caller names. A rule's condition comes from a goal spec or a
 * piece of XML, or is left unset; an icon is drawn from its caption or taken from the view
 * pictograms. The blocks are built on the first restore and kept for the life of the process, and
 * names go through the text table only after loading. The tables are tied by position: a rule's
 * icon index counts from the start of the caption table.
 */
#include "dbsettings/AutoFormatMng.h"
#include "database/DefaultIcons.h"
#include "dbsettings/ImageLibrary.h"
#include "database/TavoroDataBase.h"
#include "database/ToDoViewsDefault.h"
#include "database/ZuvFilteringProvider.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

#include <QBuffer>
#include <QtEndian>
#include <vector>

// The default auto-format rules and icon library that the host application can restore. Both
// sets are built here in the binary forms of their owners and read through the owners' stream
// readers, exactly as a stored block would be.

namespace {

// One row of the rule table, copied into a TAutoFormatItem by BuildDefaultRulesBlock. Rules must
// not be null, since its first character is read without a check.
struct TDefaultRule
{
    const char *Name;
    bool Enabled;
    const char *Rules; // "RootRule" content; empty: no condition
    bool IconEnabled;
    qint8 IconPos;
    // Position in KIconCaptions counted from 0: 59 is "goal!" and 67 is "reminder". The "No icon"
    // rows carry -1, which is no position in that table.
    qint32 IconIndex;
    quint8 IconType;
    const char *IconHint;
    bool IndentOption; // Options_NotUsed holds cctfIndentRowLineAndBackground
};

// Goal conditions name goal types by ID, which the rule XML reader cannot look up by name:
// they are built as rule trees ("G:condition:goal[:field:condition]").
void SetGoalCondition(IZUVFilterManager &aCondition, const QString &aSpec, const IZUVFieldDefsPtr &aFieldDefs)
{
    // "G:701:0:IsFolder:311" gives five parts: the marker, condition 701, goal 0, then field
    // IsFolder with condition 311. "G:701:1" gives three, the fewest a spec may have, because
    // parts 1 and 2 are read unconditionally.
    const QStringList parts = aSpec.split(QLatin1Char(':'));
    auto root = TExpressionNode::Create(nullptr);
    TZuvFilterRecData goal;
    goal.Field = QStringLiteral("Goal");
    goal.Condition = parts.at(1).toUInt();
    // The value takes six bytes: a 1, the goal as four little-endian bytes, and a 0. Goal 1
    // becomes 01 01 00 00 00 00.
    QByteArray value(1, '\1');
    value += QByteArray(4, '\0');
    qToLittleEndian<qint32>(parts.at(2).toInt(), value.data() + 1);
    value += '\0';
    goal.Evalue = MakeEvalue(tiInteger, value);
    TExpressionNode::Create(root.get(), goal, true, false);
    // The optional pair becomes a second node under the same root, with no value of its own.
    if (parts.size() > 4) {
        TZuvFilterRecData other;
        other.Field = parts.at(3);
        other.Condition = parts.at(4).toUInt();
        TExpressionNode::Create(root.get(), other, true, false);
    }
    QString expression, program;
    RuleTreeToFilterProgram(*root, expression, program);
    // The condition is filled through its stream reader, so the parts are laid out here by hand.
    // The design data and the UTF-8 expression each follow their length in bytes, not in
    // characters.
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    stream.write("qzfs", 4);
    WriteInt32(stream, 2);
    WriteInt32(stream, 0); // no program yet: compiled below
    WriteInt32(stream, 0);
    const QByteArray design = WriteVisualDesignData(*root);
    WriteInt32(stream, static_cast<qint32>(design.size()));
    stream.write(design);
    const QByteArray text = expression.toUtf8();
    WriteInt32(stream, static_cast<qint32>(text.size()));
    stream.write(text);
    // Writing leaves the buffer at its end; the reader has to start from the first byte.
    stream.seek(0);
    aCondition.LoadFromStream(stream);
    // Has to follow LoadFromStream, which has just read a stream without a program.
    aCondition.SetupQuery(aFieldDefs, program);
}

// The rows are saved in this order. Among rows for one icon position the narrower condition stands
// first: "Weekly Goal Hidden" adds HideInToDo to the condition of "Weekly Goal", and "Dependency
// Done Completed" adds Complete to that of "Dependency Done". Offsets from now are in days:
// 0.0104166667 * 24 * 60 is 15 minutes.
const TDefaultRule KDefaultRules[] = {
    {"--- Default Rules ---", false, "", true, 1, -1, 254, "", true},
    {"No icon 0", true,
     "G:701:0:IsFolder:311", true, 0, -1, 254,
     "", false},
    {"Any Goal Completed", true,
     "G:702:0:Complete:310", true, 0, 61, 3,
     "", true},
    {"Weekly Goal Hidden", true, "G:701:1:HideInToDo:310",
     true, 0, 60, 3, "", true},
    {"Weekly Goal", true, "G:701:1", true, 0, 59, 3, "", true},
    {"Folder", true, "<Rule Field='IsFolder' ConditionID='310'/>", true, 0, 70, 254, "", true},
    {"Reminder", true, "<Rule Field='Reminder' ConditionID='310'/>", true, 1, 67, 1, "", true},
    {"No icon 2", true, "<Rule Field='Notes' ConditionID='518'/>", true, 2, -1, 254, "", false},
    {"Notes", true, "<Rule Field='Notes' ConditionID='519'/>", true, 2, 69, 2, "", true},
    {"No icon 3", true, "<Rule Field='HasDependency' ConditionID='311'/>", true, 3, -1, 254, "", false},
    {"Dependency", true, "<Rule Field='HasIncompleteDependency' ConditionID='310'/>", true, 3, 63, 4, "", true},
    {"Dependency Done Completed", true,
     "<Rule Field='Complete' ConditionID='310'/><Rule Field='HasDependency' ConditionID='310'/>", true, 3, 65, 4, "", true},
    {"Dependency Done", true, "<Rule Field='HasDependency' ConditionID='310'/>", true, 3, 64, 4, "", true},
    {"--- Add custom rules here ---", false, "", false, 1, 58, 254, "", true},
    {"Custom rule", false, "<Rule Field='Caption' ConditionID='510' DataValue=\"'custom'\" DataType='string'/>", false, 1,
     58, 254, "", true},
    {"--- End of custom rules ---", false, "", false, 1, 58, 254, "", true},
    {"--- Optional (check to activate) ---", false, "", false, 1, 58, 254, "", true},
    {"New Task", false, "<Rule Field='CreatedDateTime' ConditionID='413' DataValue='now - 1' DataType='TDateTime'/>", true,
     4, 66, 254, "New Task", true},
    {"Updated within 15 min", true,
     "<Rule Field='ModifiedDateTime' ConditionID='413' DataValue='now - 0.0104166667' DataType='TDateTime'/>", false, 1,
     58, 254, "", false},
    {"--- End of optional rules ---", false, "", false, 1, 58, 254, "", true},
};

// Blue is the high byte and red the low one: 200 * 65536 + 238 * 256 + 223 = 13168351.
constexpr TColor KUpdatedSideBarColor = 13168351; // red 223, green 238, blue 200

// The rules refer to these by position, so a caption may only be added at the end or together with
// a change of the indexes. "note" and "folder" appear twice on purpose of position: the "Folder"
// rule uses 70, the separator rows use 58.
const char *const KIconCaptions[] = {
    "flag-red", "flag-green", "flag-blue", "flag-yellow", "flag-orange", "flag-pink", "flag-purple", "flag_red",
    "flag_green", "flag_blue", "flag_yellow", "flag_orange", "flag_pink", "flag_purple", "emoticon_smile",
    "emoticon_grin", "emoticon_tongue", "emoticon_unhappy", "bullet_red", "bullet_green", "bullet_blue",
    "bullet_orange", "award_star_silver", "award_star_gold", "award_star_bronze", "medal_silve", "medal_gold",
    "medal_bronze", "tag_red", "tag_green", "tag_blue", "tag_pink", "tag_yellow", "money", "money_dollar",
    "money_euro", "lock", "lock_open", "lightbulb", "lightbulb_off", "cake", "tick", "star", "rosette", "lightning",
    "key", "house", "heart", "user", "user_female", "group", "exclamation", "error", "email", "drink", "comment",
    "note", "note_gray", "folder", "goal!", "goal!_gray", "goal!_completed", "goal!_completed2",
    "dependency_incomplete", "dependency_complete", "dependency_complete_gray", "New", "reminder",
    "reminder-yellow", "note", "folder", "Inbox", "Starred", "All tasks", "Projects", "Goals", "Review",
    "Active Actions", "Active by Context", "Active by Project", "Next by Project", "Active by Flag",
    "Active Starred", "Active Goals", "Start Next 7 days", "Start Next 30 days", "Due Next 7 days",
    "Due Next 30 days", "By Next Alert", "Missed Reminders", "Completed in Outline", "Modified Recently"};
// The loop in BuildDefaultIconsBlock counts to 92 by number; a changed table stops the build until
// both agree.
static_assert(sizeof(KIconCaptions) / sizeof(KIconCaptions[0]) == 92);

// The names the restore looks up for translation.
const char *const KTranslatedNames[] = {
    "--- Default Rules ---", "Any Goal Completed", "Weekly Goal Hidden", "Weekly Goal", "Folder", "Reminder",
    "Notes Completed", "Notes", "Dependency", "Dependency Done Completed", "Dependency Done",
    "--- Add custom rules here ---", "Custom rule", "--- End of custom rules ---",
    "--- Optional (check to activate) ---", "New Task", "New task", "Updated within 15 min",
    "--- End of optional rules ---"};

// The program's text of the same English wording (the program carries English texts only).
QString LocalizedDefaultText(const QString &aText)
{
    if (aText.isEmpty())
        return aText;
    // The first entry equal without regard to case gives its own spelling, so "new task" comes
    // back as "New Task". A name not listed, such as "No icon 0", comes back unchanged.
    for (const char *name : KTranslatedNames)
        if (aText.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(name);
    return aText;
}

// Builds the rules in a temporary manager and returns the bytes it saves. A row whose XML does not
// load raises TZUVInternalError, so no partial set is returned.
QByteArray BuildDefaultRulesBlock(const IZUVFieldDefsPtr &aFieldDefs, const QString &aFilterObjName)
{
    TAutoFormatManager rules(aFieldDefs, aFilterObjName);
    for (const TDefaultRule &d : KDefaultRules) {
        auto *item = new TAutoFormatItem();
        rules.AutoFormatItems().Add(item);
        item->SetName(QString::fromLatin1(d.Name));
        item->SetEnabled(d.Enabled);
        if (qstrncmp(d.Rules, "G:", 2) == 0) {
            SetGoalCondition(*item->Condition(), QString::fromLatin1(d.Rules), aFieldDefs);
        } else if (*d.Rules) {
            TXMLDocument doc;
            // A row may hold several Rule elements side by side, as "Dependency Done Completed"
            // does, so they need the enclosing RootRule added here.
            doc.LoadFromString(QStringLiteral("<Condition><RootRule>") + QString::fromLatin1(d.Rules) +
                               QStringLiteral("</RootRule></Condition>"));
            QStringList errors;
            if (!item->Condition()->LoadFromXML(doc.DocumentElement(), aFieldDefs, &errors))
                throw TZUVInternalError(QStringLiteral("Internal error: default rule \"%1\": %2")
                                            .arg(item->Name(), errors.join(QLatin1Char(' '))));
        }
        // The enum value is a bit number, not a mask. The whole field is assigned, so no other
        // option is set.
        item->Format().Options_NotUsed = d.IndentOption ? (1u << cctfIndentRowLineAndBackground) : 0;
        // Found by name: if the row is renamed in the table, this text has to change too, or the
        // rule loses its side bar colour.
        if (qstrcmp(d.Name, "Updated within 15 min") == 0) {
            item->SetFormatEnabled(true);
            item->Format().SideBarColor = KUpdatedSideBarColor;
        }
        item->SetIconEnabled(d.IconEnabled);
        item->IconStruct().IconPos = d.IconPos;
        item->IconStruct().IconIndex = d.IconIndex;
        item->IconStruct().IconType = d.IconType;
        item->IconStruct().IconHint = QString::fromLatin1(d.IconHint);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    rules.SaveToStream(buffer, TAutoFormatManager::StreamVersion);
    return buffer.data();
}

// An icon file holding the caption's picture once per size.
QByteArray MakeDefaultIcon(const QString &aCaption, const std::vector<int> &aSizes)
{
    QList<QImage> images;
    // Each size is drawn afresh instead of being scaled from one picture; a size listed twice
    // gives two images.
    for (const int size : aSizes)
        images << DefaultCaptionPicture(aCaption, size);
    return IconFileFromImages(images);
}

QByteArray BuildDefaultIconsBlock()
{
    TImageLibraryManager library;
    for (int i = 0; i < 92; ++i) {
        // Captions 0 to 6 get seven images, 32 counted twice; 7 to 70 get only 16. From 71 on the
        // size is 24, the one DefaultViewIconFile draws too.
        const std::vector<int> sizes = i <= 6 ? std::vector<int>{16, 24, 32, 32, 48, 64, 72}
                                     : i <= 70 ? std::vector<int>{16}
                                               : std::vector<int>{24};
        // The icons named after default views are those views' pictograms, so that a default
        // view's icon is found in the library rather than added again.
        const QString caption = QString::fromLatin1(KIconCaptions[i]);
        const QByteArray viewIcon = i >= 71 ? DefaultViewIconFile(DefaultViewIconBlock(caption)) : QByteArray();
        // An empty view icon means there is no pictogram for the caption. Drawing from the caption
        // instead keeps an item at every position, so later indexes do not shift.
        library.AddItem(viewIcon.isEmpty() ? MakeDefaultIcon(caption, sizes) : viewIcon, caption);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    library.SaveToStream(buffer, TImageLibraryManager::StreamVersion, false);
    return buffer.data();
}

} // namespace

// A null argument selects the database's own manager or library, each independently of the other.
void TTavoroDataBase::RestoreDefaultAutoformatIconsAndRules(TAutoFormatManager *aAutoFormatManager,
                                                            TImageLibraryManager *aImageLibraryManager)
{
    TAutoFormatManager &rules = aAutoFormatManager ? *aAutoFormatManager : *FAutoFormatManager;
    TImageLibraryManager &icons = aImageLibraryManager ? *aImageLibraryManager : *FAutoFormatImageLibrary;

    // Built with the field definitions and object name of the first call and reused by later ones.
    // If building throws, the static stays unset and the next call tries again.
    static const QByteArray rulesBlock =
        BuildDefaultRulesBlock(FFilteringProvider->FieldDefs(), FFilteringProvider->FilterObjName());
    static const QByteArray iconsBlock = BuildDefaultIconsBlock();
    {
        // QBuffer wants a pointer to a non-const array, so it gets a local copy; implicit sharing
        // keeps the copy cheap.
        QByteArray data = rulesBlock;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        rules.LoadFromStream(buffer);
    }
    {
        QByteArray data = iconsBlock;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        icons.LoadFromStream(buffer);
    }
    // Works on the loaded items and not on the block, so the cached bytes keep the table's
    // wording.
    for (int i = 0; i < rules.AutoFormatItems().Count(); ++i) {
        TAutoFormatItem &item = *rules.AutoFormatItems().Items(i);
        item.SetName(LocalizedDefaultText(item.Name()));
        item.IconStruct().IconHint = LocalizedDefaultText(item.IconStruct().IconHint);
    }
}
