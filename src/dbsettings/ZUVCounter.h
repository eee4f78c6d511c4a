#pragma once

#include <QIODevice>
#include <QString>
#include <QtGlobal>
#include <array>

// The small task counter beside a view's or workspace tab's caption: its saved settings and
// the counts of the last recount (done by the host), from which it makes what is shown.

enum TCounterType : quint8 {
    ctNone = 0,
    ctCompleted = 1,
    ctNotCompleted = 2,
    ctAll = 3,
    ctStarted = 4,
    ctOverdue = 5,
    ctCompleted_NotCompleted = 6,
    ctNotCompleted_All = 7,
    ctCompleted_All = 8,
    ctStarted_All = 9,
    ctOvedue_All = 10,
    ctOverdue_Started = 11,
    ctTimeRequired = 12,
    ctAll_TimeRequired = 13
};

// The colour slots of the shown values; the host supplies their colours.
enum TCounterColorSlot { ccsAll, ccsCompleted, ccsNotCompleted, ccsStarted, ccsOverdue, ccsTimeRequired };
using TCounterColors = std::array<qint32, 6>;

class TZUVWorkSpace;

class TZUVTaskCounter
{
public:
    static constexpr int StreamVersion = 2;

    TZUVTaskCounter() { Clear(); }

    void Clear();
    // The four counts to 0; the time-required sums stay.
    void ClearValues();

    // aStreamVersion 1 or 2 (the view decides).
    void SaveToStream(QIODevice &aStream, int aStreamVersion) const;
    // Only the settings are stored; fields a version-1 record lacks keep their values.
    void LoadFromStream(QIODevice &aStream);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool aValue) { FEnabled = aValue; }
    TCounterType CounterType() const { return FCounterType; }
    void SetCounterType(TCounterType aValue) { FCounterType = aValue; }
    bool HideIfZero() const { return FHideIfZero; }
    void SetHideIfZero(bool aValue) { FHideIfZero = aValue; }
    bool IgnoreFolders() const { return FIgnoreFolders; }
    void SetIgnoreFolders(bool aValue) { FIgnoreFolders = aValue; }
    quint8 CounterHierarchy() const { return FCounterHierarchy; }
    void SetCounterHierarchy(quint8 aValue) { FCounterHierarchy = aValue; }
    bool IncludeSubtasks() const { return FCounterHierarchy == 1; }

    qint32 All() const { return Completed + NotCompleted; }

    // Position 1 is the first value of a two-value type, position 2 the main value.
    QString StrValue1() const { return ValueText(1); }
    QString StrValue2() const { return ValueText(2); }
    QString Hint1() const { return ValueHint(1); }
    QString Hint2() const { return ValueHint(2); }
    int ImageIndex1() const { return ValueImageIndex(1); }
    int ImageIndex2() const { return ValueImageIndex(2); }
    qint32 ValueColor1() const { return ValueColor(1); }
    qint32 ValueColor2() const { return ValueColor(2); }

    // The colours of the six slots, from the host's display settings (all 0 until set).
    static void SetCounterColors(const TCounterColors &aColors);
    static const TCounterColors &CounterColors();

    qint32 ViewID = -10;
    TZUVWorkSpace *Workspace = nullptr;
    qint32 Completed = 0;
    qint32 NotCompleted = 0;
    qint32 Started = 0;
    qint32 Overdue = 0;
    double TimeRequiredMin = 0;
    double TimeRequiredMax = 0;
    bool MajorInitNeeded = true;

private:
    enum class TValueKind { Nothing, All, NotCompleted, Completed, Started, Overdue, TimeRequired };
    TValueKind KindAt(int aPosition) const;
    QString RawText(TValueKind aKind) const;
    QString ValueText(int aPosition) const;
    QString ValueHint(int aPosition) const;
    int ValueImageIndex(int aPosition) const;
    qint32 ValueColor(int aPosition) const;

    bool FEnabled = false;
    TCounterType FCounterType = ctAll;
    bool FHideIfZero = false;
    quint8 FCounterHierarchy = 1;
    bool FIgnoreFolders = false;
};
