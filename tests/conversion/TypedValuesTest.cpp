// What a person typed into a field no reader carries is named by every reader, whatever it looks
// like; what only a program writes is not. Each value goes alone into one field of a file that
// is otherwise clean: an outline's attribute, a Todoist or TickTick column, a Toodledo element,
// a map link's typed title.
#include "conversion/Converter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class TSilentUI : public IConverterUI
{
public:
    void SetStatusText(const QString &) override {}
    void ShowErrorBox(const QString &) override {}
    void ShowInformationBox(const QString &) override {}
    void ShowReadSummary(const QString &, const QString &, bool) override {}
    void ShowConversionError(const QString &, const QString &aMessage) override { Failure = aMessage; }
    // Read, name what is left out, save nothing.
    QString AskSavePath() override { return QString(); }
    bool AskYesNo(const QString &, bool aDefault) override { return aDefault; }
    QString Failure;
};

QByteArray XMLEscaped(const QString &aValue)
{
    return aValue.toHtmlEscaped().toUtf8();
}

QByteArray CSVQuoted(const QString &aValue)
{
    return QString(aValue).replace(QLatin1Char('"'), QLatin1String("\"\"")).toUtf8();
}

struct TCarrier
{
    const char *Name;
    const char *FileName;
    QByteArray (*Make)(const QString &aValue);
};

const TCarrier kCarriers[] = {
    {"outline attribute", "in.opml",
     [](const QString &v) {
         return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><head><title>Plans</title></head>"
                "<body><outline text=\"Pay the bills\" code=\"" + XMLEscaped(v) + "\"/></body></opml>\n";
     }},
    {"Todoist column", "in.csv",
     [](const QString &v) {
         return "TYPE,CONTENT,DESCRIPTION,PRIORITY,INDENT,AUTHOR,RESPONSIBLE,DATE,DATE_LANG,TIMEZONE,Code\r\n"
                "task,Pay the bills,,4,1,,,,en,,\"" + CSVQuoted(v) + "\"\r\n";
     }},
    {"TickTick column", "in.csv",
     [](const QString &v) {
         return "\"Date: 2024-03-15+0000\"\n\"Version: 7.1\"\n\"Status: \n0 Normal\n1 Completed\n2 Archived\"\n"
                "\"Folder Name\",\"List Name\",\"Title\",\"Kind\",\"Tags\",\"Content\",\"Start Date\",\"Due Date\","
                "\"Reminder\",\"Repeat\",\"Priority\",\"Status\",\"Created Time\",\"Completed Time\",\"Timezone\","
                "\"Is All Day\",\"taskId\",\"parentId\",\"Code\"\n"
                "\"\",\"Inbox\",\"Pay the bills\",\"TEXT\",\"\",\"\",\"\",\"\",\"\",\"\",\"0\",\"0\",\"\",\"\",\"\",\"\","
                "\"1\",\"\",\"" + CSVQuoted(v) + "\"\n";
     }},
    {"Toodledo element", "in.xml",
     [](const QString &v) {
         return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><toodledoversion>7</toodledoversion><item><id>1</id>"
                "<parent>0</parent><title>Pay the bills</title><code>" + XMLEscaped(v) + "</code></item></xml>\n";
     }},
    {"map link title", "in.xml",
     [](const QString &v) {
         return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ap:Map xmlns:ap=\"http://schemas.mindjet.com/MindManager/"
                "Application/2003\"><ap:OneTopic><ap:Topic><ap:SubTopics><ap:Topic><ap:Text PlainText=\"Pay the bills\"/>"
                "<ap:Hyperlink Url=\"https://example.org/account\" Title=\"" + XMLEscaped(v) + "\" TitleAutoCreated=\"false\"/>"
                "</ap:Topic></ap:SubTopics><ap:Text PlainText=\"Plans\"/></ap:Topic></ap:OneTopic></ap:Map>\n";
     }},
};

// A map's unknown attribute, which the reader judges by what it holds.
const TCarrier kMapAttribute = {
    "map topic attribute", "in.xml", [](const QString &v) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ap:Map xmlns:ap=\"http://schemas.mindjet.com/MindManager/"
               "Application/2003\"><ap:OneTopic><ap:Topic Code=\"" + XMLEscaped(v) + "\"><ap:Text PlainText=\"Plans\"/>"
               "</ap:Topic></ap:OneTopic></ap:Map>\n";
    }};

// The errors lines of aValue in aCarrier converted, or the conversion's failure.
QString ErrorsOf(const QString &aDir, const TCarrier &aCarrier, const QString &aValue)
{
    const QString path = aDir + QLatin1Char('/') + QLatin1String(aCarrier.FileName);
    zuvtest::WriteFile(path, aCarrier.Make(aValue));
    TSilentUI ui;
    TConverter converter(ui);
    if (converter.Convert(path) != TConversionResult::Cancelled)
        return QStringLiteral("conversion failed: ") + ui.Failure;
    return converter.ErrorsLog().join(QLatin1Char('\n'));
}

} // namespace

TEST(TypedValues, EveryReaderNamesWhatAPersonTypedAndNotWhatOnlyAProgramWrites)
{
    // Codes a person copies in (vouchers, tickets, Wi-Fi and door codes, tickers with a
    // quarter), products, words drawn out, sums jotted down, other scripts and emoji, short and
    // punctuated words, addresses, amounts.
    const char *const typed[] = {
        "Jw4pT8zQ", "Rm5Hx2Lc9", "Gx7Lm2Qp9", "Tr0ub4dor3", "MSFT2024q3", "ABN2025q1", "NVDA2026q2", "Ticket7Gh2Kx",
        "Ksl9Wq3Z0p", "PIN 4821", "Promo2026Xmas", "ZX81Spectrum", "Gate 7B", "LH2041", "BA0117",
        "Pixel9Pro", "GalaxyS24Ultra", "Xbox360", "M2MacBookAir", "RTX4090Ti", "CO2Sensor", "WiFi6Router", "iOS18Beta",
        "DeLorean1985", "McDonald2026",
        "Yesss2025", "Noooo2024", "Wooohooo", "Heeelp-2025", "Goood-morning-2025-yaaay", "Brrrr-cold-Jan2026",
        "Sooo-tired-2026", "Nooooo", "Ummm",
        "A1+B1=", "3x+4y=", "Q1+Q2+Q3+Q4=", "2x+5y/3=", "Net=Gross-Tax", "total+=5", "Pay2Me=", "E=mc2", "Q3+Q4=H2",
        "Ключ2025", "密码Abc123", "Ωmega2025", "🎂🎁", "東京2026", "مفتاح7",
        "Ok", "Yes", "re-do", "don't-forget", "R&D-2025", "me@example.org", "12kg", "3.5h", "€40",
    };
    // GUIDs, hex numbers and hashes, long base64 with or without padding, long random ids.
    const char *const generated[] = {
        "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "d41d8cd98f00b204",
        "8f3a9c2e", "5f8a9b2c1d3e4f5a6b7c8d9e", "Q+b4AQAAAAAAAAAAAAAAAA==", "Pi7jPFctSBKlHVKgFu03OA==",
        "aGVsbG8gd29ybGQxMjM0", "6Jf8VQXxpwv56VQ7", "task_8f3a9c2e1b7d4a60",
    };
    const QString dir = zuvtest::NewTempDir();
    for (const TCarrier &carrier : kCarriers) {
        SCOPED_TRACE(carrier.Name);
        ASSERT_EQ(ErrorsOf(dir, carrier, QString()).toStdString(), "");
        for (const char *value : typed) {
            const QString errors = ErrorsOf(dir, carrier, QString::fromUtf8(value));
            // A set mark ("Yes") is not quoted: its field and item are.
            EXPECT_TRUE(!errors.isEmpty()
                        && (errors.contains(QString::fromUtf8(value)) || errors.contains(u"\"code\"", Qt::CaseInsensitive)))
                << value << ": " << errors.toStdString();
        }
    }
    // A map link's typed title is named whatever it holds: the map's generated values go into an
    // attribute the reader judges by what it holds.
    for (const TCarrier &carrier : {kCarriers[0], kCarriers[1], kCarriers[2], kCarriers[3], kMapAttribute}) {
        SCOPED_TRACE(carrier.Name);
        for (const char *value : generated)
            EXPECT_EQ(ErrorsOf(dir, carrier, QString::fromUtf8(value)).toStdString(), "") << value;
    }
}
