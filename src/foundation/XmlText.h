#pragma once

#include <QString>
#include <QStringView>
#include <string_view>
#include <vector>

// XML 1.0 cannot hold the C0 control characters other than tab, line feed and carriage return,
// surrogates without their pair, U+FFFE and U+FFFF: any other reader refuses a whole document
// that holds one, even as a character reference. Every text the XML layer's writers put into a
// document (attribute values, element text; XmlLayer.h) leaves them out and keeps the rest.
bool HoldsNonXMLCharacters(QStringView aText);
// aText without those characters; each one left out is appended to aLeftOut when given.
QString XMLWritableText(const QString &aText, QString *aLeftOut = nullptr);
// "U+0007, U+001B": each distinct character of aCharacters once, in order of appearance.
QString NonXMLCharactersText(const QString &aCharacters);

// While one lives, the writers called under it name to it every text they leave characters out
// of, so that a caller with an errors log can report what the document lost. Scopes nest: the
// innermost one hears.
class TXMLLeftOutCharacters
{
public:
    struct TItem
    {
        // The attribute or element the text was written as.
        QString Name;
        // The text as written.
        QString Text;
        QString LeftOut;
        // The item the text belongs to (TOwner): its kind ("task") and name; both '' for a text
        // of no one item.
        QString OwnerKind;
        QString OwnerName;
    };

    // While one lives, the texts written (under any scope) belong to the item of kind aKind
    // named aName, which both outlive it: the innermost owner holds.
    class TOwner
    {
    public:
        TOwner(const char *aKind, const QString &aName);
        ~TOwner();
        TOwner(const TOwner &) = delete;
        TOwner &operator=(const TOwner &) = delete;

    private:
        friend class TXMLLeftOutCharacters;
        const char *FKind;
        const QString &FName;
        const TOwner *FPrevious;
    };

    TXMLLeftOutCharacters();
    ~TXMLLeftOutCharacters();
    TXMLLeftOutCharacters(const TXMLLeftOutCharacters &) = delete;
    TXMLLeftOutCharacters &operator=(const TXMLLeftOutCharacters &) = delete;

    const std::vector<TItem> &Items() const { return FItems; }
    // The text a writer writes for aText as aName: aText itself, or a copy in aStorage without
    // the characters XML cannot hold, which is reported to the innermost scope.
    static const QString &Writable(std::string_view aName, const QString &aText, QString &aStorage);

private:
    std::vector<TItem> FItems;
    TXMLLeftOutCharacters *FPrevious;
};
