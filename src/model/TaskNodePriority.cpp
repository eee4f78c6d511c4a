/*
 * Turns a task's importance, urgency, goal and dates into three cached scores. Importance and
 * urgency are table factors multiplied down from the root, so CalcNow needs the parent's products
 * and computes marked ancestors before the task itself. Start and due dates then add a boost to
 * the urgency and combined scores; it stays out of the products, so children do not inherit it.
 * CurrentComparator only picks one of the cached scores, which are as fresh as the last CalcNow.
 */
#include "model/TaskNodePriority.h"

#include "foundation/InvariantText.h"
#include "model/TaskNode.h"

#include <array>
#include <cmath>
#include <vector>

qint32 PriorityDateOnlySeconds = 30;

namespace {
// Symmetric about 100: f(100 - k) = 2 - f(100 + k), each entry the nearest Double of its
// nine-decimal value.
constexpr std::array<double, 201> KPriorityFactors = {
    0.996438111, 0.996474168, 0.996510217, 0.996546257, 0.996582288, 0.996618309,
    0.996654322, 0.996690326, 0.996726321, 0.996762307, 0.996798284, 0.996834251,
    0.996870210, 0.996906160, 0.996942101, 0.996978033, 0.997013956, 0.997049871,
    0.997085776, 0.997121672, 0.997157559, 0.997193438, 0.997229307, 0.997265168,
    0.997301020, 0.997336862, 0.997372696, 0.997408521, 0.997444337, 0.997480144,
    0.997515943, 0.997551732, 0.997587513, 0.997623284, 0.997659047, 0.997694801,
    0.997730546, 0.997766282, 0.997802010, 0.997837728, 0.997873438, 0.997909139,
    0.997944831, 0.997980514, 0.998016188, 0.998051854, 0.998087510, 0.998123158,
    0.998158797, 0.998194428, 0.998230049, 0.998265662, 0.998301266, 0.998336861,
    0.998372447, 0.998408025, 0.998443593, 0.998479153, 0.998514705, 0.998550247,
    0.998585781, 0.998621306, 0.998656822, 0.998692330, 0.998727828, 0.998763318,
    0.998798800, 0.998834272, 0.998869736, 0.998905191, 0.998940638, 0.998976075,
    0.999011504, 0.999046925, 0.999082336, 0.999117739, 0.999153133, 0.999188519,
    0.999223896, 0.999259264, 0.999294624, 0.999329974, 0.999365317, 0.999400650,
    0.999435975, 0.999471291, 0.999506599, 0.999541898, 0.999577188, 0.999612470,
    0.999647743, 0.999683007, 0.999718263, 0.999753510, 0.999788749, 0.999823979,
    0.999859200, 0.999894413, 0.999929617, 0.999964813, 1.000000000, 1.000035187,
    1.000070383, 1.000105587, 1.000140800, 1.000176021, 1.000211251, 1.000246490,
    1.000281737, 1.000316993, 1.000352257, 1.000387530, 1.000422812, 1.000458102,
    1.000493401, 1.000528709, 1.000564025, 1.000599350, 1.000634683, 1.000670026,
    1.000705376, 1.000740736, 1.000776104, 1.000811481, 1.000846867, 1.000882261,
    1.000917664, 1.000953075, 1.000988496, 1.001023925, 1.001059362, 1.001094809,
    1.001130264, 1.001165728, 1.001201200, 1.001236682, 1.001272172, 1.001307670,
    1.001343178, 1.001378694, 1.001414219, 1.001449753, 1.001485295, 1.001520847,
    1.001556407, 1.001591975, 1.001627553, 1.001663139, 1.001698734, 1.001734338,
    1.001769951, 1.001805572, 1.001841203, 1.001876842, 1.001912490, 1.001948146,
    1.001983812, 1.002019486, 1.002055169, 1.002090861, 1.002126562, 1.002162272,
    1.002197990, 1.002233718, 1.002269454, 1.002305199, 1.002340953, 1.002376716,
    1.002412487, 1.002448268, 1.002484057, 1.002519856, 1.002555663, 1.002591479,
    1.002627304, 1.002663138, 1.002698980, 1.002734832, 1.002770693, 1.002806562,
    1.002842441, 1.002878328, 1.002914224, 1.002950129, 1.002986044, 1.003021967,
    1.003057899, 1.003093840, 1.003129790, 1.003165749, 1.003201716, 1.003237693,
    1.003273679, 1.003309674, 1.003345678, 1.003381691, 1.003417712, 1.003453743,
    1.003489783, 1.003525832, 1.003561889,
};

// The whole part of a TDateTime is the day and the fraction the time, so 45000.25 and 45000.9 fall
// on the same day.
bool IsSameDay(TDateTime a, TDateTime b)
{
    return std::trunc(a) == std::trunc(b);
}

// For another day than today a date without time counts near the end of its day.
TDateTime AdjustDateForDay(TDateTime aDate, bool bNowIsToday)
{
    // Zero means no date and must stay zero for the later tests on s and d. With 30 seconds, 45000
    // becomes 45000 + 1 - 30/86400, about 45000.99965.
    if (bNowIsToday || aDate == 0 || TimePartOf(aDate) != 0 || PriorityDateOnlySeconds == 0)
        return aDate;
    return aDate + 1 - static_cast<double>(PriorityDateOnlySeconds) / SecsPerDay;
}
} // namespace

double PriorityFactorByIndex(int aValue)
{
    // Values outside the table are neutral, the same as index 100.
    if (aValue < 0 || aValue > 200)
        return 1.0;
    return KPriorityFactors[static_cast<size_t>(aValue)];
}

double TMPriorityCalc::CurrentComparator() const
{
    // Without a task or a database the combined score is used, as for any order other than 0 and
    // 1.
    const ITaskDatabaseServices *db = FTaskNode ? FTaskNode->ZUVDatabase() : nullptr;
    switch (db ? db->ToDoOrderedBy() : 2) {
    case 0:
        return FPriorityByImportance;
    case 1:
        return FPriorityByUrgency;
    default:
        return FPriorityByBoth;
    }
}

void TMPriorityCalc::CalcNow(const TMPriorityConsts &aConsts, TDateTime aNowDateTime)
{
    if (!FTaskNode)
        return;
    const TTaskNode &t = *FTaskNode;
    // Two clocks are in play: aNowDateTime is the moment the scores are meant for, now is the real
    // time. The rules for times of day apply only when both fall on the same day.
    const TDateTime now = Now();
    const bool nowIsToday = IsSameDay(aNowDateTime, now);
    const TDateTime rawStart = t.StartDateTime();
    const TDateTime rawDue = t.DueDateTime();
    const TDateTime s = AdjustDateForDay(rawStart, nowIsToday);
    const TDateTime d = AdjustDateForDay(rawDue, nowIsToday);

    // The root is the neutral start of the products, so its own importance, urgency and dates do
    // not count.
    if (!t.Parent() || t.IamVirtualRoot()) {
        Fmi = Fmu = 1.0;
        FPriorityByImportance = FPriorityByUrgency = FPriorityByBoth = 1.0;
        return;
    }
    TMPriorityCalc &parent = t.Parent()->MPriorityCalc();
    if (parent.Fmi == KPriorityNotComputed) {
        // Marked ancestors are computed from the top down, so a deep tree needs no deep
        // recursion.
        std::vector<TMPriorityCalc *> marked;
        // The walk up stops at the first ancestor that is already computed. Running the list
        // backwards then gives each CalcNow a finished parent, so the nested calls go no deeper
        // than one level.
        for (TTaskNode *p = t.Parent(); p && p->MPriorityCalc().Fmi == KPriorityNotComputed; p = p->Parent())
            marked.push_back(&p->MPriorityCalc());
        for (auto it = marked.rbegin(); it != marked.rend(); ++it)
            (*it)->CalcNow(aConsts, aNowDateTime);
    }

    Fmi = PriorityFactorByIndex(t.Priority()) * parent.Fmi;
    // With wgw at 5 and urgency 100 the factor is 1 + 0.05 = 1.05. It enters Fmu and so passes on
    // to the children.
    if (t.GoalInherited() == 1)
        Fmu = (PriorityFactorByIndex(t.Urgency()) + aConsts.wgw() / 100) * parent.Fmu;
    else
        Fmu = PriorityFactorByIndex(t.Urgency()) * parent.Fmu;

    // Start factor: a start time already passed today lifts the task strongly.
    auto startFactor = [&]() -> double {
        // The factor is 1 unless the start lies earlier today and the start or due date has a
        // time. A factor of 500 cancels the division by 500: with sdw 2 and a start 0.25 days ago
        // the boost is 0.5 instead of 0.001.
        if (!nowIsToday)
            return 1;
        if (!HasTimePart(rawStart) && !HasTimePart(rawDue))
            return 1;
        if (!IsSameDay(s, now) && rawStart != 0)
            return 1;
        if (!(rawStart < now))
            return 1;
        return IsSameDay(d, now) ? 1000 : 500;
    };
    auto overdueFactor = [&](double aDays) -> double {
        // With ddw 3, a task 3 days overdue gets 3.75 * 9 / 500 = 0.0675 instead of 0.018.
        if (aConsts.OverdueBoosting() && aDays > 1)
            return 1.25 * aDays;
        return 1;
    };
    auto dueTodayTerm = [&]() -> double {
        if (!IsSameDay(d, now) || !HasTimePart(rawDue))
            return 0;
        return rawDue < now ? 0.05 : 0.0055;
    };

    double boost = 0;
    // A date still ahead gives a negative difference and so lowers the score: with ddw 3, a due
    // date in 2 days adds 3 * -2 / 500 = -0.012.
    if ((aConsts.ddw() == 0 && aConsts.sdw() == 0) || (d == 0 && s == 0)) {
        boost = 0;
    } else if (d == 0) {
        boost = startFactor() * (aConsts.sdw() * (aNowDateTime - s)) / 500;
    } else if (s == 0 || d == s) {
        // A start equal to the due date adds nothing of its own. The extra term for a due time
        // today applies only in this branch.
        boost = overdueFactor(aNowDateTime - d) * (aConsts.ddw() * (aNowDateTime - d)) / 500 + dueTodayTerm();
    } else {
        boost = overdueFactor(aNowDateTime - d) * (aConsts.ddw() * (aNowDateTime - d)) / 500
                + startFactor() * (aConsts.sdw() * (aNowDateTime - s)) / 500;
    }

    FPriorityByImportance = Fmi;
    FPriorityByUrgency = Fmu + boost;
    FPriorityByBoth = Fmi * Fmu + boost;
}
