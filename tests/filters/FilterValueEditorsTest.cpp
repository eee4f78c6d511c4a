#include "filters/FilterManager.h"
#include "filters/FilterValueEditors.h"
#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "support/TestSupport.h"

#include <QHash>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

template <class E, class F> QString MessageOf(F aCall)
{
    try {
        aCall();
    } catch (const E &e) {
        return e.Message();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

QByteArray Kind(quint8 aKind, const QByteArray &aRest) { return QByteArray(1, char(aKind)) + aRest; }

QByteArray Int32Bytes(qint32 v)
{
    QByteArray r(4, '\0');
    qToLittleEndian<qint32>(v, r.data());
    return r;
}

TZuvNodePropEditorPtr Editor(PZUVTypeInfo aType, const char *aField)
{
    InitFilterManagerUnit();
    return CreatePropEditor(aType, QString::fromLatin1(aField), nullptr);
}

// A data provider with named lists; unknown names and IDs raise as the attribute lists do.
class TListProvider : public TZUVDataBaseInfo
{
public:
    QHash<QString, QStringList> Lists; // list name -> names, ID = position + 1

    qint32 ListFieldGetIDByName(const QString &aList, const QString &aName) override
    {
        const qsizetype i = Lists.value(aList).indexOf(aName);
        if (i < 0)
            throw Exception(QStringLiteral("Name not found: ") + aName);
        return static_cast<qint32>(i + 1);
    }
    qint32 ListFieldGetIDByNameCreate(const QString &aList, const QString &aName) override
    {
        if (!Lists[aList].contains(aName))
            Lists[aList].append(aName);
        return ListFieldGetIDByName(aList, aName);
    }
    QString ListFieldGetNameByID(const QString &aList, qint32 aID) override
    {
        const QStringList &names = Lists[aList];
        if (aID < 1 || aID > names.size())
            throw Exception(QStringLiteral("ID not found"));
        return names.at(aID - 1);
    }
};

struct TProviderScope
{
    explicit TProviderScope(TZUVDataBaseInfo *p) { SetDataProvider(p); }
    ~TProviderScope() { ClearDataProvider(); }
};

} // namespace

TEST(FilterValueEditors, BestEditorByOperandTypeAndField)
{
    InitFilterManagerUnit();
    struct TCase
    {
        PZUVTypeInfo Type;
        const char *Field;
        TZuvPropEditorClass Expected;
    };
    const TCase cases[] = {
        {tiInteger, "Goal", &TGoalTypePropertyEditor::Create},
        {tiInteger, "GoalMaster", &TGoalTypePropertyEditor::Create},
        {tiInteger, "Caption", &TIntegerPropertyEditor::Create},
        {tiInteger, "goal", &TIntegerPropertyEditor::Create}, // names match with case
        {tiInteger, "Importance", &TPriorityValueEditor::Create},
        {tiInteger, "Effort", &TEffortValueEditor::Create},
        {tiInteger, "Flag", &TFlagPropertyEditor::Create},
        {tiString, "Contexts", &TContextsPropertyEditor::Create},
        {tiString, "Caption", &TStringPropertyEditor::Create},
        {tiDouble, "TimeRequiredMax", &TEstimatePropertyEditor::Create},
        {tiDouble, "Other", &TFloatPropertyEditor::Create},
        {tiDateTime, "DueDateTime", &TDateTimePropEditor::Create},
        {tiBoolean, "Complete", &TBooleanPropertyEditor::Create},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FindBestEditor(c.Type, QString::fromLatin1(c.Field)), c.Expected) << c.Field;

    EXPECT_EQ(MessageOf<Exception>([] { FindBestEditor(tiFlags, QStringLiteral("Flag")); }),
              QStringLiteral("Type \"TmftFlags\" does not have associated editor or editor for this type was not registred"));
    EXPECT_EQ(MessageOf<Exception>([] { FindBestEditor(nullptr, QStringLiteral("Flag")); }),
              QStringLiteral("Internal error. FindBestEditor: aType=nil. Type not set for editor"));
}

TEST(FilterValueEditors, DateTextsAndExpressions)
{
    auto e = Editor(tiDateTime, "DueDateTime");
    // An expression is kept as typed and is its own script text.
    e->SetXMLValue(QStringLiteral("Today+7"));
    EXPECT_EQ(e->GetStreamValue(), Kind(3, "Today+7"));
    EXPECT_EQ(e->GetSRCValue(), QStringLiteral("Today+7"));
    EXPECT_EQ(e->GetXMLValue(), QStringLiteral("Today+7"));
    // A blank text is no date (not day 0): it is kept as it came, as typed blanks are.
    for (const QString &blank : {QStringLiteral(" "), QStringLiteral("\x01"), QStringLiteral("\t ")}) {
        e->SetXMLValue(blank);
        EXPECT_EQ(e->GetStreamValue(), Kind(3, blank.toUtf8()));
        EXPECT_EQ(e->GetXMLValue(), blank);
        e->SetDisplayValue(blank);
        EXPECT_EQ(e->GetStreamValue(), Kind(3, blank.toUtf8()));
    }

    e->SetXMLValue(QStringLiteral("2024-03-15T10:30:00"));
    const TDateTime when = EncodeDateTime(2024, 3, 15, 10, 30, 0, 0);
    EXPECT_EQ(quint8(e->GetStreamValue().at(0)), 2);
    EXPECT_EQ(e->GetXMLValue(), QStringLiteral("2024-03-15T10:30:00"));
    EXPECT_EQ(e->GetSRCValue().toDouble(), when);
    EXPECT_TRUE(e->GetSRCValue().startsWith(QStringLiteral("45366.")));
    EXPECT_EQ(e->GetDisplayValue(), QStringLiteral("3/15/2024 10:30 AM"));

    // The display text reads back.
    e->SetDisplayValue(QStringLiteral("3/15/2024 10:30 AM"));
    EXPECT_EQ(e->GetSRCValue().toDouble(), when);
    e->SetDisplayValue(QStringLiteral("12/31/2023"));
    EXPECT_EQ(e->GetXMLValue(), QStringLiteral("2023-12-31T00:00:00"));
    // A text that is not a whole date is refused, not read in part.
    for (const char *bad : {"3/15", "3/15/2024x", "3/15/20245", "3-15-2024", "3//15/2024", "/3/15/2024", "3/15/2024 x"})
        EXPECT_THROW(LocaleTextToDateTime(QString::fromLatin1(bad)), EConvertError) << bad;
    // A date of 0 is written as the first day of the calendar.
    QByteArray zero(8, '\0');
    e->SetStreamValue(Kind(1, zero));
    EXPECT_EQ(e->GetXMLValue(), QStringLiteral("1899-12-30T00:00:00"));
}

TEST(FilterValueEditors, NumbersInTheUsersLocale)
{
    auto i = Editor(tiInteger, "Caption");
    i->SetDisplayValue(QStringLiteral("12.5"));
    EXPECT_EQ(i->GetStreamValue(), Kind(3, "12.5"));
    i->SetDisplayValue(QStringLiteral("42"));
    EXPECT_EQ(i->GetStreamValue(), Kind(2, Int32Bytes(42)));
    EXPECT_EQ(i->GetSRCValue(), QStringLiteral("42"));
    i->SetDisplayValue(QString());
    EXPECT_TRUE(i->GetStreamValue().isEmpty());
    EXPECT_EQ(i->GetSRCValue(), QString());

    TFormatSettings fs = TEnvironment::Get().FormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    TEnvironment::Get().SetFormatSettings(fs);
    auto f = Editor(tiDouble, "Other");
    f->SetDisplayValue(QStringLiteral("1,25"));
    EXPECT_EQ(quint8(f->GetStreamValue().at(0)), 2);
    EXPECT_EQ(f->GetSRCValue(), QStringLiteral("1.25")); // script text never follows the locale
    EXPECT_EQ(f->GetXMLValue(), QStringLiteral("1,25"));
    f->SetDisplayValue(QStringLiteral("1.25"));
    EXPECT_EQ(quint8(f->GetStreamValue().at(0)), 3);
    zuvtest::ResetEnvironment();

    auto est = Editor(tiDouble, "TimeRequiredMin");
    est->SetStreamValue(Kind(2, QByteArray(8, '\0')));
    EXPECT_EQ(est->GetDisplayValue(), QStringLiteral("0 min"));
}

TEST(FilterValueEditors, BooleanAndTrackBarValues)
{
    auto b = Editor(tiBoolean, "Complete");
    b->SetDisplayValue(QStringLiteral("true"));
    EXPECT_EQ(b->GetStreamValue(), Kind(2, QByteArray(1, '\1')));
    EXPECT_EQ(b->GetSRCValue(), QStringLiteral("True"));
    b->SetStreamValue(Kind(1, QByteArray(1, '\0')));
    EXPECT_EQ(b->GetDisplayValue(), QStringLiteral("False"));
    b->SetXMLValue(QStringLiteral("0"));
    EXPECT_EQ(b->GetXMLValue(), QStringLiteral("False"));

    auto t = Editor(tiInteger, "Importance");
    t->SetXMLValue(QStringLiteral("150"));
    EXPECT_EQ(t->GetStreamValue(), Kind(2, Int32Bytes(150)));
    t->SetDisplayValue(QStringLiteral("high"));
    EXPECT_EQ(t->GetStreamValue(), Kind(3, "high"));
}

TEST(FilterValueEditors, StringsKeepTheirQuotes)
{
    auto s = Editor(tiString, "Caption");
    s->SetXMLValue(QStringLiteral("'it''s'"));
    EXPECT_EQ(s->GetStreamValue(), Kind(3, "'it''s'"));
    EXPECT_EQ(s->GetSRCValue(), QStringLiteral("'it''s'"));
    EXPECT_EQ(s->GetXMLValue(), QStringLiteral("'it''s'"));

    s->SetDisplayValue(QStringLiteral("it's"));
    s->QuoteValue();
    EXPECT_EQ(s->GetSRCValue(), QStringLiteral("'it''s'"));

    auto i = Editor(tiInteger, "Caption");
    i->SetDisplayValue(QStringLiteral("5"));
    EXPECT_EQ(MessageOf<Exception>([&] { i->QuoteValue(); }),
              QStringLiteral("Internal error: class: TIntegerPropertyEditor does not support quotation"));
}

TEST(FilterValueEditors, IDTextsOfTagsAndContexts)
{
    TListProvider provider;
    provider.Lists[QStringLiteral("contexts")] = {QStringLiteral("Home"), QStringLiteral("Office")};
    TProviderScope scope(&provider);
    auto tags = Editor(tiString, "Tags");
    tags->SetStreamValue(Kind(2, Int32Bytes(1) + Int32Bytes(7)));
    EXPECT_EQ(tags->GetSRCValue(), QStringLiteral("#1#0#0#0#7#0#0#0"));
    tags->SetStreamValue(QByteArray());
    EXPECT_EQ(tags->GetSRCValue(), QStringLiteral("#0#0#0#0"));
    tags->SetStreamValue(Kind(1, QByteArray()));
    EXPECT_EQ(tags->GetSRCValue(), QStringLiteral("''"));

    auto ctx = Editor(tiString, "Contexts");
    ctx->SetDisplayValue(QStringLiteral("Office; Home"));
    EXPECT_EQ(ctx->GetStreamValue(), Kind(2, Int32Bytes(2) + Int32Bytes(2) + Int32Bytes(1)));
    // Unknown IDs show no name; more IDs than counted are not shown.
    ctx->SetStreamValue(Kind(1, Int32Bytes(2) + Int32Bytes(9) + Int32Bytes(1) + Int32Bytes(2)));
    EXPECT_EQ(ctx->GetDisplayValue(), QStringLiteral("Home"));
    // Reading XML creates the names the list lacks.
    ctx->SetXMLValue(QStringLiteral("Garden;Home"));
    EXPECT_EQ(ctx->GetStreamValue(), Kind(2, Int32Bytes(2) + Int32Bytes(3) + Int32Bytes(1)));
    EXPECT_EQ(ctx->GetXMLValue(), QStringLiteral("Garden;Home"));
}

TEST(FilterValueEditors, ListItemsByName)
{
    TListProvider provider;
    provider.Lists[QStringLiteral("goals")] = {QStringLiteral("Week"), QStringLiteral("Month")};
    {
        TProviderScope scope(&provider);
        auto goal = Editor(tiInteger, "Goal");
        goal->SetXMLValue(QStringLiteral("Month"));
        EXPECT_EQ(goal->GetStreamValue(), Kind(2, Int32Bytes(2) + QByteArray(1, '\0')));
        EXPECT_EQ(goal->GetSRCValue(), QStringLiteral("2"));
        EXPECT_EQ(goal->GetXMLValue(), QStringLiteral("Month"));
        // An unknown name is rejected from XML; a display text is kept as typed.
        EXPECT_EQ(MessageOf<Exception>([&] { goal->SetXMLValue(QStringLiteral("Year")); }),
                  QStringLiteral("Name not found: Year"));
        goal->SetDisplayValue(QStringLiteral("Year"));
        EXPECT_EQ(goal->GetStreamValue(), Kind(3, "Year"));
        goal->SetStreamValue(Kind(1, Int32Bytes(9) + QByteArray(1, '\0')));
        EXPECT_EQ(goal->GetDisplayValue(), QString());

        auto flag = Editor(tiInteger, "Flag");
        flag->SetXMLValue(QStringLiteral("Red"));
        EXPECT_EQ(provider.Lists.value(QStringLiteral("flags")), QStringList{QStringLiteral("Red")});
    }
    // Without a database the name look-ups fail loudly, naming the editor.
    auto goal = Editor(tiInteger, "Goal");
    const QString message = MessageOf<TExDatabaseCriticalException>(
        [&] { goal->SetStreamValue(Kind(2, Int32Bytes(1) + QByteArray(1, '\0'))); });
    EXPECT_TRUE(message.endsWith(QStringLiteral(" TGoalTypePropertyEditor"))) << message.toStdString();
}

// A date shows in the user's own form and that text reads back as the same date.
TEST(FilterValueEditors, DateTextsInTheUsersLocale)
{
    for (const auto &[locale, shown] :
         {std::pair{"en_US", "3/4/2024 9:05 PM"}, std::pair{"en_GB", "04/03/2024 21:05"},
          std::pair{"de_DE", "04.03.2024 21:05"}, std::pair{"ja_JP", "2024/03/04 21:05"}, std::pair{"C", "3/4/2024 9:05 PM"},
          // Blanks around the separator, a separator closing the date, the day half first.
          std::pair{"hu_HU", "2024. 03. 04. 21:05"}, std::pair{"ko_KR", "2024. 3. 4. 오후 9:05"}}) {
        SCOPED_TRACE(locale);
        TEnvironment::Get().SetFormatSettings(FormatSettingsForLocale(QLocale(QString::fromLatin1(locale))));
        auto e = Editor(tiDateTime, "DueDateTime");
        e->SetXMLValue(QStringLiteral("2024-03-04T21:05:00"));
        EXPECT_EQ(e->GetDisplayValue().toStdString(), std::string(shown));
        e->SetXMLValue(QString());
        e->SetDisplayValue(QString::fromUtf8(shown));
        EXPECT_EQ(e->GetXMLValue(), QStringLiteral("2024-03-04T21:05:00"));
    }
}

// Every locale Qt knows: the short date, the short date and time, and the date with the long
// time read back as the value shown, whatever literal text or direction marks the forms hold;
// a text with more than the forms hold is refused.
TEST(FilterValueEditors, EveryLocaleReadsBackWhatItShows)
{
    const TDateTime values[] = {
        EncodeDate(2024, 3, 4),
        EncodeDate(1635, 12, 25),
        EncodeDateTime(2024, 3, 4, 0, 1, 0, 0),
        EncodeDateTime(2024, 11, 28, 21, 35, 0, 0),
        EncodeDateTime(1635, 12, 25, 15, 32, 0, 0),
    };
    const TDateTime withSeconds = EncodeDateTime(2024, 11, 28, 9, 5, 47, 0);
    QStringList failed;
    for (const QLocale &locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const TFormatSettings fs = FormatSettingsForLocale(locale);
        TEnvironment::Get().SetFormatSettings(fs);
        QStringList shown;
        for (const TDateTime v : values)
            shown << FormatDateTimeAuto(QStringLiteral("ddddd"), QStringLiteral("ddddd t"), v);
        shown << FormatDateTime(QStringLiteral("c"), withSeconds, fs);
        const auto fail = [&](const QString &aText, const char *aWhy) {
            failed << QStringLiteral("%1 '%2' %3").arg(locale.name(), aText, QLatin1String(aWhy));
        };
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const TDateTime expected = i < qsizetype(std::size(values)) ? values[i] : withSeconds;
            try {
                if (!SameDateTimeWithinSecond(LocaleTextToDateTime(shown.at(i)), expected))
                    fail(shown.at(i), "reads as another value");
            } catch (const EConvertError &) {
                fail(shown.at(i), "is refused");
            }
            // A date alone may take an hour alone; a time takes no further number.
            QStringList more{shown.at(i) + QStringLiteral("x")};
            if (HasTimePart(expected))
                more << shown.at(i) + QStringLiteral(" 7");
            for (const QString &text : more) {
                try {
                    LocaleTextToDateTime(text);
                    fail(text, "is read");
                } catch (const EConvertError &) {
                }
            }
        }
    }
    zuvtest::ResetEnvironment();
    EXPECT_TRUE(failed.isEmpty()) << failed.size() << " texts:\n" << failed.join(QLatin1Char('\n')).toStdString();
}

// The literal text of a form is matched whole, wherever blanks and direction marks stand.
TEST(FilterValueEditors, LocaleLiteralsAreMatchedWhole)
{
    struct TCase
    {
        const char *Locale, *Text, *Read; // Read empty: refused
    };
    for (const TCase &c : std::vector<TCase>{
             {"ar_EG", "4/3/2024 9:05 \u0645", "2024-03-04T21:05:00"},        // no marks at all
             {"ar_EG", "\u200f4\u200f/3/2024", "2024-03-04T00:00:00"},        // a mark before the day
             {"bg_BG", "4.03.2024", "2024-03-04T00:00:00"},                      // the closing word left out
             {"bg_BG", "4.03.2024 \u0433", ""},                                 // half of it
             {"bg_BG", "4.03.2024 \u0433. 21:05", "2024-03-04T21:05:00"},       // no word after the time
             {"fr_CA", "2024-03-04 21h05", "2024-03-04T21:05:00"},
             {"fr_CA", "2024-03-04 21 05", ""},
             {"fr_CA", "2024-03-04 h 21 05", ""},
             {"hsb_DE", "4.3.2024 21:05 hod\u017a.", "2024-03-04T21:05:00"},
             {"hsb_DE", "4.3.2024 21:05 hod", ""},
         }) {
        SCOPED_TRACE(c.Text);
        TEnvironment::Get().SetFormatSettings(FormatSettingsForLocale(QLocale(QString::fromLatin1(c.Locale))));
        const QString text = QString::fromUtf8(c.Text);
        if (*c.Read == 0)
            EXPECT_THROW(LocaleTextToDateTime(text), EConvertError);
        else
            EXPECT_EQ(DateTimeToISOText(false, LocaleTextToDateTime(text)), QString::fromLatin1(c.Read));
    }
    zuvtest::ResetEnvironment();
}

// A text far longer than any date the forms show is refused before it is read, even where
// reading would have dropped what made it long; its message quotes only the start of it.
TEST(FilterValueEditors, OverlongDateTextsAreRefusedUnread)
{
    zuvtest::ResetEnvironment();
    const QString date = QStringLiteral("3/4/2024");
    EXPECT_EQ(LocaleTextToDateTime(date + QString(200, u' ')), EncodeDate(2024, 3, 4));
    EXPECT_EQ(LocaleTextToDateTime(date + QStringLiteral(" 9:05") + QString(200, u' ') + QStringLiteral("PM")),
              EncodeDateTime(2024, 3, 4, 21, 5, 0, 0));
    for (const QString &text : {date + QString(100000, u' '), date + QString(50000, u'\u200e'),
                                date + QStringLiteral(" 9 ") + QStringLiteral("AM").repeated(30000),
                                QStringLiteral("1/").repeated(30000)}) {
        SCOPED_TRACE(text.size());
        const QString message = MessageOf<EConvertError>([&] { LocaleTextToDateTime(text); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("'") + text.left(8))) << qPrintable(message.left(80));
        EXPECT_LT(message.size(), 400);
    }
}

// The day half is sought only in a text around the time as long as a form's literal with the
// day half: texts of many day halves, short enough to be read, try none of their places.
TEST(FilterValueEditors, DayHalfIsSoughtOnlyWhereAFormsLiteralCouldHoldIt)
{
    zuvtest::ResetEnvironment();
    const QString date = QStringLiteral("3/4/2024");
    qint64 tried = DayHalfPlacesTried();
    EXPECT_EQ(LocaleTextToDateTime(date + QStringLiteral(" 9:05 PM")), EncodeDateTime(2024, 3, 4, 21, 5, 0, 0));
    EXPECT_EQ(LocaleTextToDateTime(date + QStringLiteral(" AM 9")), EncodeDateTime(2024, 3, 4, 9, 0, 0, 0));
    EXPECT_GE(DayHalfPlacesTried() - tried, 2);
    const QString halves = QStringLiteral("AM").repeated(60);
    for (const QString &text : {date + QStringLiteral(" 9 ") + halves, date + u' ' + halves + QStringLiteral(" 9"),
                                date + QStringLiteral(" 9:05 ") + halves + QStringLiteral("PM")}) {
        SCOPED_TRACE(qPrintable(text));
        tried = DayHalfPlacesTried();
        EXPECT_THROW(LocaleTextToDateTime(text), EConvertError);
        EXPECT_LE(DayHalfPlacesTried() - tried, 2);
    }
}

TEST(FilterValueEditors, DamagedStreamValuesRaise)
{
    auto i = Editor(tiInteger, "Caption");
    EXPECT_EQ(MessageOf<EConvertError>([&] { i->SetStreamValue(Kind(2, "ab")); }),
              QStringLiteral("Invalid binary filter value TIntegerPropertyEditor"));
    auto d = Editor(tiDateTime, "DueDateTime");
    EXPECT_THROW(d->SetStreamValue(Kind(1, "1234")), EConvertError);
    EXPECT_THROW(d->SetStreamValue(Kind(7, "12345678")), EConvertError);
    // Kind 0: text in the ANSI code page.
    auto s = Editor(tiString, "Caption");
    s->SetStreamValue(Kind(0, QByteArray("caf\xe9")));
    EXPECT_EQ(s->GetDisplayValue(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(s->GetSRCValue(), QStringLiteral("caf\u00e9"));
}
