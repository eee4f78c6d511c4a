/*
 * Takes characters that XML cannot hold out of database texts and words each loss as an error
 * line. LeaveOutNonXMLCharacters changes the task tree, contexts and flags in place, while
 * ReportLeftOutCharacters changes no text and only words what a scope has recorded. Both go
 * through LeftOutLine, so their findings read alike. TrimKeepingNonXMLCharacters has to run before
 * the first of them, on values as they are read, because a plain trim would drop control
 * characters before they could be named.
 */
#include "conversion/XMLTextCheck.h"

#include "conversion/XMLImportHelpers.h"
#include "database/TavoroDataBase.h"
#include "foundation/StrUtils.h"
#include "model/ListAttributes.h"
#include "model/TaskNode.h"

#include <QSet>
#include <vector>

namespace {

// ERROR: The "Note" of the task "Call Anna" held characters XML cannot hold (U+0007, U+001B);
// they are left out. A quoted text's line breaks are blanks: one finding, one line.
QString LeftOutLine(const QString &aWhat, const QString &aLeftOut)
{
    const bool one = aLeftOut.size() == 1;
    return QStringLiteral("ERROR: %1 held %2 XML cannot hold (%3); %4 left out.")
        .arg(OneLine(aWhat), one ? QStringLiteral("a character") : QStringLiteral("characters"),
             NonXMLCharactersText(aLeftOut), one ? QStringLiteral("it is") : QStringLiteral("they are"));
}

void LeaveOutOfCaptions(TAttributeList &aList, const QString &aKind, QStringList &aErrors)
{
    for (int i = 0; i < aList.Count(); ++i) {
        TAttributeItem &item = *aList[i];
        if (!HoldsNonXMLCharacters(item.Caption()))
            continue;
        QString leftOut;
        item.SetCaption(XMLWritableText(item.Caption(), &leftOut));
        // Taken after SetCaption, so the excerpt shows the caption as it now stands, without the
        // characters.
        const QString what = QStringLiteral("The \"Caption\" of the %1 \"%2\"").arg(aKind, ShortExcerpt(item.Caption()));
        aErrors << LeftOutLine(what, leftOut);
    }
}

} // namespace

void LeaveOutNonXMLCharacters(TTavoroDataBase &aDataBase, QStringList &aErrors)
{
    // An explicit stack: a tree may be nested deeper than the call stack allows.
    std::vector<TTaskNode *> pending{aDataBase.TaskTreeRoot()};
    while (!pending.empty()) {
        TTaskNode &task = *pending.back();
        pending.pop_back();
        // One buffer for each text: the lines of a note share noteLeftOut, so a note gives at most
        // one finding.
        QString captionLeftOut, noteLeftOut, tagLeftOut;
        if (HoldsNonXMLCharacters(task.Caption()))
            task.SetCaption(XMLWritableText(task.Caption(), &captionLeftOut));
        for (QString &line : task.Note()) {
            if (HoldsNonXMLCharacters(line))
                line = XMLWritableText(line, &noteLeftOut);
        }
        if (HoldsNonXMLCharacters(task.TextTag()))
            task.SetTextTag(XMLWritableText(task.TextTag(), &tagLeftOut));
        // The findings wait until the three texts are done, so that they quote the cleaned
        // caption.
        for (const auto &[name, leftOut] : {std::pair{"Caption", &captionLeftOut}, std::pair{"Note", &noteLeftOut},
                                            std::pair{"TextTag", &tagLeftOut}}) {
            if (!leftOut->isEmpty())
                aErrors << LeftOutLine(
                    QStringLiteral("The \"%1\" of the task \"%2\"").arg(QLatin1String(name), ShortExcerpt(task.Caption())),
                    *leftOut);
        }
        const TTaskNodeList &children = task.Children();
        // Pushed last to first, so the first child is popped next and findings follow the tree
        // from top to bottom.
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            pending.push_back(*it);
    }
    LeaveOutOfCaptions(aDataBase.PlacesList(), QStringLiteral("context"), aErrors);
    LeaveOutOfCaptions(aDataBase.FlagsList(), QStringLiteral("flag"), aErrors);
}

QString TrimKeepingNonXMLCharacters(const QString &aText)
{
    const QString trimmed = Trim(aText);
    if (trimmed.size() == aText.size() || !HoldsNonXMLCharacters(aText))
        return trimmed;
    // For U+0007, blank, "Anna", blank, U+001B, from is 2 and to is 6; the result is U+0007,
    // "Anna", U+001B. In a text of blanks and control characters alone, from reaches the end, to
    // stops there at once and head covers everything.
    qsizetype from = 0;
    while (from < aText.size() && aText[from].unicode() <= 0x20)
        ++from;
    qsizetype to = aText.size();
    while (to > from && aText[to - 1].unicode() <= 0x20)
        --to;
    QString head, tail;
    XMLWritableText(aText.first(from), &head);
    XMLWritableText(aText.sliced(to), &tail);
    return head + trimmed + tail;
}

void ReportLeftOutCharacters(const TXMLLeftOutCharacters &aScope, QStringList &aErrors)
{
    // Compares finished lines, so two items whose findings read the same are named once too.
    QSet<QString> named;
    for (const TXMLLeftOutCharacters::TItem &item : aScope.Items()) {
        QString what = QStringLiteral("The \"%1\" text \"%2\"").arg(item.Name, ShortExcerpt(item.Text));
        if (!item.OwnerKind.isEmpty())
            what += QStringLiteral(" of the %1 \"%2\"").arg(item.OwnerKind, ShortExcerpt(item.OwnerName));
        const QString line = LeftOutLine(what, item.LeftOut);
        if (!named.contains(line)) {
            named.insert(line);
            aErrors << line;
        }
    }
}
