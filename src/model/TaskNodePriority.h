#pragma once

#include "foundation/DateTimeUtils.h"

#include <QString>
#include <QtGlobal>

class TTaskNode;

// Seconds before the end of its day at which a date without time counts when scores are
// computed for another day than today; 0 leaves such dates at midnight.
extern qint32 PriorityDateOnlySeconds;

// The weights of the computed priority. The database owns one set.
class TMPriorityConsts
{
public:
    double ddw() const { return Fddw; }
    void Setddw(double aValue) { Fddw = aValue; }
    double wgw() const { return Fwgw; }
    void Setwgw(double aValue) { Fwgw = aValue; }
    double sdw() const { return Fsdw; }
    void Setsdw(double aValue) { Fsdw = aValue; }
    const QString &Name() const { return FName; }
    void SetName(const QString &aValue) { FName = aValue; }
    bool OverdueBoosting() const { return FOverdueBoosting; }
    void SetOverdueBoosting(bool aValue) { FOverdueBoosting = aValue; }

private:
    double Fddw = 3.0;
    double Fwgw = 5.0;
    double Fsdw = 2.0;
    QString FName;
    bool FOverdueBoosting = false;
};

// The factor of an importance or urgency value 0..200; 1.0 for any other value.
double PriorityFactorByIndex(int aValue);

// A task's cached priority scores. A refreshing caller first sets mi to
// KPriorityNotComputed in every cache it will compute, then calls CalcNow in any order: a
// task whose parent is still marked computes the parent first, otherwise it builds on the
// parent's cached products.
class TMPriorityCalc
{
public:
    static constexpr double KPriorityNotComputed = -3.0;

    explicit TMPriorityCalc(TTaskNode *aTaskNode) : FTaskNode(aTaskNode) {}

    double mi() const { return Fmi; }
    void Setmi(double aValue) { Fmi = aValue; }
    double mu() const { return Fmu; }
    void Setmu(double aValue) { Fmu = aValue; }
    // A negative score means none.
    double PriorityByImportance() const { return FPriorityByImportance; }
    double PriorityByUrgency() const { return FPriorityByUrgency; }
    double PriorityByBoth() const { return FPriorityByBoth; }
    // The score the database orders its to-do list by.
    double CurrentComparator() const;

    void CalcNow(const TMPriorityConsts &aConsts, TDateTime aNowDateTime);

private:
    TTaskNode *FTaskNode = nullptr;
    double Fmi = 0;
    double Fmu = 0;
    double FPriorityByImportance = 0;
    double FPriorityByUrgency = 0;
    double FPriorityByBoth = 0;
};
