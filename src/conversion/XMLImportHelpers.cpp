#include "conversion/XMLImportHelpers.h"

#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"
#include "model/TaskNode.h"

#include <algorithm>

QString ImportSummaryText(int aNewTasks, int aNewContexts)
{
    return QStringLiteral("New tasks: ") + QString::number(aNewTasks) + QStringLiteral(". New contexts: ")
        + QString::number(aNewContexts) + QStringLiteral(".");
}

TTaskNode *ImportTargetNode(TTavoroDataBase &aDataBase, TTaskNode *aTaskNode)
{
    return aTaskNode ? aTaskNode : aDataBase.TaskTreeRootNode();
}

void SetTaskNoteText(TTaskNode &aTaskNode, const QString &aText)
{
    aTaskNode.Note() = SplitLines(aText);
}

QString TaskNoteText(const TTaskNode &aTaskNode)
{
    return JoinLines(aTaskNode.Note());
}

void CheckImportNestingDepth(int aDepth)
{
    if (aDepth >= kMaxTaskTreeDepth)
        throw EXMLError(QStringLiteral("The outline is nested too deeply (more than %1 levels).").arg(kMaxTaskTreeDepth));
}

TDateTime CheckedImportedDate(TDateTime aValue, const QString &aSource)
{
    if (!IsCalendarDateTime(aValue))
        throw EConvertError(QStringLiteral("%1 gives a date outside the calendar.").arg(aSource));
    return aValue;
}

TDateTime ImportedStartDate(TDateTime aDueDate, double aLeadTime)
{
    return CheckedImportedDate(aDueDate - aLeadTime,
                               QStringLiteral("Lead time %1").arg(QString::number(aLeadTime, 'g', 12)));
}

void SetImportedPriority(TTaskNode &aTask, TImportedPriority aPriority)
{
    switch (aPriority) {
    case TImportedPriority::Low:
        aTask.SetPriority(25);
        break;
    case TImportedPriority::Medium:
        aTask.SetPriority(150);
        break;
    case TImportedPriority::High:
        aTask.SetPriority(175);
        aTask.SetTheGoal(1);
        break;
    }
}

QString LeftOutValueLine(const QString &aName, const QString &aValue, const QString &aItem, const QString &aReason)
{
    return QStringLiteral("ERROR: Could not read the \"%1\" value \"%2\" of %3; it is left out (%4).")
        .arg(aName, aValue, aItem, aReason);
}

QString LoadErrorCauseText(const std::exception &aError)
{
    // A load error raised further down already starts with its class name: say it once.
    const QString prefix = ExceptionClassName(aError) + QStringLiteral(": ");
    const QString message = ExceptionMessage(aError);
    if (dynamic_cast<const ExLoadError *>(&aError) && message.startsWith(prefix))
        return message;
    return prefix + message;
}

TBackwardsChildBatch::TBackwardsChildBatch(TTaskNode &aParent, int aPosition)
    : FParent(aParent), FFirst(aParent.ChildCount()), FPosition(aPosition)
{
}

TBackwardsChildBatch::~TBackwardsChildBatch()
{
    Finish();
}

void TBackwardsChildBatch::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    FParent.PlaceChildrenAddedBackwards(FFirst, FPosition);
}

int TLeftOut::Entry(TForm aForm, const QString &aKey, const QString &aOne, const QString &aMany,
                    const QString &aReason)
{
    if (FLast >= 0 && FEntries[FLast].Key == aKey)
        return FLast;
    const auto it = FKinds.constFind(aKey);
    if (it != FKinds.constEnd())
        return FLast = it.value();
    FLast = static_cast<int>(FEntries.size());
    TEntry &e = FEntries.emplace_back();
    e.Form = aForm;
    e.Key = aKey;
    e.One = aOne;
    e.Many = aMany;
    e.Reason = aReason;
    FKinds.insert(aKey, FLast);
    return FLast;
}

int TLeftOut::Kind(const QString &aKey, const QString &aOne, const QString &aMany, const QString &aReason)
{
    return Entry(TForm::Values, aKey, aOne, aMany, aReason);
}

int TLeftOut::ColumnKind(const QString &aColumn, const QString &aReason)
{
    // The kind met last is tried first without building its key: a column is met in every row.
    static constexpr QLatin1StringView kPrefix("column ");
    if (FLast >= 0) {
        const QString &last = FEntries[FLast].Key;
        if (last.size() == kPrefix.size() + aColumn.size() && last.startsWith(kPrefix)
            && QStringView(last).sliced(kPrefix.size()) == aColumn)
            return FLast;
    }
    const QString key = kPrefix + aColumn;
    // A column's texts are built once, for its first value.
    const auto it = FKinds.constFind(key);
    if (it != FKinds.constEnd())
        return FLast = it.value();
    return Entry(TForm::Values, key, QStringLiteral("value of the \"%1\" column was").arg(aColumn),
                 QStringLiteral("values of the \"%1\" column were").arg(aColumn), aReason);
}

bool TLeftOut::Count(TEntry &aEntry)
{
    if (aEntry.Count++ == 0)
        aEntry.FirstMet = FMet++;
    // A large file repeats a kind many times: no text is built once two are kept.
    return aEntry.Examples.size() < 2;
}

void TLeftOut::AddExample(TEntry &aEntry, const QString &aValue, const QString &aItem)
{
    // One line each, and short: the examples only show what kind of value it was.
    QString example = aItem;
    if (aEntry.Form != TForm::Items) {
        example = QLatin1Char('"') + QuotedExcerpt(SplitLines(aValue).join(QLatin1Char(' ')), 60) + QLatin1Char('"');
        if (!aItem.isEmpty())
            example += QStringLiteral(" of ") + aItem;
    }
    if (!aEntry.Examples.contains(example))
        aEntry.Examples << example;
}

void TLeftOut::Add(int aKind, const QString &aValue)
{
    TEntry &e = FEntries[aKind];
    if (Count(e))
        AddExample(e, aValue, QString());
}

void TLeftOut::Add(const QString &aKey, const QString &aOne, const QString &aMany, const QString &aReason,
                   const QString &aValue)
{
    Add(Kind(aKey, aOne, aMany, aReason), aValue);
}

void TLeftOut::AddColumn(const QString &aColumn, const QString &aValue, const QString &aReason)
{
    Add(ColumnKind(aColumn, aReason), aValue);
}

void TLeftOut::AddBeyondHeader(const QString &aValue)
{
    Add(QStringLiteral("beyond"), QStringLiteral("value beyond the header's last column was"),
        QStringLiteral("values beyond the header's last column were"), QString(), aValue);
}

void TLeftOut::AddColumnIfVaried(const QString &aColumn, const QString &aValue, const QString &aReason)
{
    TEntry &e = FEntries[ColumnKind(aColumn, aReason)];
    e.OnlyIfVaried = true;
    if (e.Count == 0) {
        e.First = aValue;
    } else if (aValue == e.First) {
        ++e.Count; // the common case, the same value again, builds nothing
        return;
    } else {
        e.Varied = true;
    }
    if (Count(e))
        AddExample(e, aValue, QString());
}

void TLeftOut::AddAttribute(const QString &aElement, const QString &aName, const QString &aValue)
{
    Add(QStringLiteral("@%1/%2").arg(aElement, aName), QStringLiteral("\"%1\" attribute of \"%2\" was").arg(aName, aElement),
        QStringLiteral("\"%1\" attributes of \"%2\" were").arg(aName, aElement), QString(), aValue);
}

void TLeftOut::AddElement(const QString &aParent, const QString &aName, const QString &aValue)
{
    Add(QStringLiteral("<%1/%2").arg(aParent, aName), QStringLiteral("\"%1\" element in \"%2\" was").arg(aName, aParent),
        QStringLiteral("\"%1\" elements in \"%2\" were").arg(aName, aParent), QString(), aValue);
}

void TLeftOut::Report(QStringList &aErrors) const
{
    std::vector<const TEntry *> met;
    for (const TEntry &e : FEntries)
        if (e.Count > 0 && (!e.OnlyIfVaried || e.Varied))
            met.push_back(&e);
    std::sort(met.begin(), met.end(), [](const TEntry *a, const TEntry *b) { return a->FirstMet < b->FirstMet; });
    for (const TEntry *entry : met) {
        const TEntry &e = *entry;
        const QString &what = e.Count == 1 ? e.One : e.Many;
        const QString examples = e.Examples.join(QStringLiteral(", "));
        if (e.Form == TForm::Items)
            aErrors << QStringLiteral("ERROR: %1 %2, e.g. %3.").arg(QString::number(e.Count), what, examples);
        else
            aErrors << QStringLiteral("ERROR: %1 %2 not converted%3, e.g. %4.")
                           .arg(QString::number(e.Count), what, e.Reason, examples);
    }
}

void AddLeftOutAttributes(TLeftOut &aLeftOut, const TXMLNode &aElement, const TXMLNameSet &aKnown)
{
    // Raw names: the outline readers pass here once per element, and most names are known.
    for (pugi::xml_attribute a = aElement.Raw().first_attribute(); a; a = a.next_attribute()) {
        if (!*a.value() || aKnown.IndexOf(a.name()) >= 0)
            continue;
        const std::string_view name(a.name());
        if (name == "xmlns" || name.starts_with("xmlns:"))
            continue;
        aLeftOut.AddAttribute(aElement.NodeName(), QString::fromUtf8(name), QString::fromUtf8(a.value()));
    }
}

void AddLeftOutChildren(TLeftOut &aLeftOut, const TXMLNode &aElement, const TXMLNameSet &aKnown,
                        std::initializer_list<const char *> aKnownCI, const TXMLNameSet &aLayout,
                        bool bKnownChildAttributes)
{
    for (const TXMLNode &child : aElement.Children()) {
        if (aKnown.IndexOf(child.Raw().name()) < 0
            && std::none_of(aKnownCI.begin(), aKnownCI.end(), [&](const char *aName) { return child.HasNameCI(aName); }))
            AddLeftOutElement(aLeftOut, child, aLayout);
        else if (bKnownChildAttributes)
            AddLeftOutAttributes(aLeftOut, child, aLayout);
    }
}

void AddLeftOutElement(TLeftOut &aLeftOut, const TXMLNode &aElement, const TXMLNameSet &aLayout)
{
    const QString parent = aElement.Parent().NodeName();
    if (aElement.ChildCount() > 0) {
        aLeftOut.AddElement(parent, aElement.NodeName(), aElement.XML());
        return;
    }
    const QString text = Trim(aElement.Text());
    if (!text.isEmpty())
        aLeftOut.AddElement(parent, aElement.NodeName(), text);
    AddLeftOutAttributes(aLeftOut, aElement, aLayout);
}
