/*
 * Checks how a task's score is built from the priority and urgency along its path and from its
 * dates. Values are looked up as factors near 1.0, and CalcNow multiplies them from the root
 * downwards and adds a date boost on the urgency side. Nodes cache their products, so a test
 * either marks the caches as not computed or computes the parent before the child. The weights
 * arrive in a TMPriorityConsts, while the shift for dates without a time is a global that one test
 * changes and puts back.
 */
#include "model/TaskNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TaskNodePriority, FactorTable)
{
    EXPECT_EQ(PriorityFactorByIndex(0), 0.996438111);
    EXPECT_EQ(PriorityFactorByIndex(1), 0.996474168);
    EXPECT_EQ(PriorityFactorByIndex(50), 0.998230049);
    EXPECT_EQ(PriorityFactorByIndex(99), 0.999964813);
    EXPECT_EQ(PriorityFactorByIndex(100), 1.0);
    EXPECT_EQ(PriorityFactorByIndex(101), 1.000035187);
    EXPECT_EQ(PriorityFactorByIndex(200), 1.003561889);
    // An index outside 0 to 200 gives the neutral 1.0, not the nearest end of the table, so it
    // leaves a product unchanged.
    EXPECT_EQ(PriorityFactorByIndex(-1), 1.0);
    EXPECT_EQ(PriorityFactorByIndex(201), 1.0);
    // v stops at 199 because v + 1 must stay inside the table: 201 gives 1.0, which is less than
    // the 1.003561889 of 200.
    for (int v = 0; v < 200; ++v)
        EXPECT_LT(PriorityFactorByIndex(v), PriorityFactorByIndex(v + 1)) << v;
    for (int k = 0; k <= 100; ++k)
        EXPECT_NEAR(PriorityFactorByIndex(100 - k) + PriorityFactorByIndex(100 + k), 2.0, 1e-12) << k;
}

TEST(TaskNodePriority, ProductsAlongThePath)
{
    TMPriorityConsts consts;
    TTaskNode root(nullptr);
    TTaskNode *top = root.AddChild(QStringLiteral("top"), -1);
    TTaskNode *sub = top->AddChild(QStringLiteral("sub"), -1);
    top->SetPriority(200);
    sub->SetPriority(0);
    sub->SetUrgency(200);

    // A pass marks every cache; the child computes its ancestors first.
    for (TTaskNode *n : {&root, top, sub})
        n->MPriorityCalc().Setmi(TMPriorityCalc::KPriorityNotComputed);
    // One call on the deepest node fills all three caches. Importance runs 1.0, then 1.003561889,
    // then that times 0.996438111. Urgency is a separate product, so sub's priority of 0 does not
    // lower it.
    sub->MPriorityCalc().CalcNow(consts, Now());
    EXPECT_EQ(root.MPriorityCalc().PriorityByBoth(), 1.0);
    EXPECT_DOUBLE_EQ(top->MPriorityCalc().mi(), 1.003561889);
    EXPECT_DOUBLE_EQ(top->MPriorityCalc().mu(), 1.0);
    EXPECT_DOUBLE_EQ(top->MPriorityCalc().PriorityByBoth(), 1.003561889);
    EXPECT_DOUBLE_EQ(sub->MPriorityCalc().mi(), 1.003561889 * 0.996438111);
    EXPECT_DOUBLE_EQ(sub->MPriorityCalc().PriorityByUrgency(), 1.003561889);
    // Without database the ordering score is the combined one.
    EXPECT_EQ(sub->MPriorityCalc().CurrentComparator(), sub->MPriorityCalc().PriorityByBoth());

    // A week goal adds its weight to the urgency factor.
    top->SetGoalInherited(1);
    // The node CalcNow is called on is computed again although its cache is not marked. The mark
    // matters for the ancestors, as the next step shows.
    top->MPriorityCalc().CalcNow(consts, Now());
    EXPECT_DOUBLE_EQ(top->MPriorityCalc().mu(), 1.05);

    // An unmarked parent cache is used as it stands.
    top->MPriorityCalc().Setmi(2.0);
    sub->MPriorityCalc().CalcNow(consts, Now());
    EXPECT_DOUBLE_EQ(sub->MPriorityCalc().mi(), 2.0 * 0.996438111);

    // A virtual root starts the products afresh.
    top->SetIamVirtualRoot(true);
    top->MPriorityCalc().CalcNow(consts, Now());
    EXPECT_EQ(top->MPriorityCalc().mi(), 1.0);
}

TEST(TaskNodePriority, TimeBoost)
{
    const TDateTime now = zuvtest::FixedNow(); // 2024-03-15 10:30
    const TDateTime today = DateOf(now);
    const TDateTime tomorrow = today + 1;
    struct Case
    {
        const char *name;
        TDateTime start, due, at;
        bool overdueBoosting, noWeights;
        // The boost expected on top of 1.0. An overdue task gains 3.0 / 500 per day, so two days
        // give 0.012, or 0.03 with the 2.5 of overdue boosting. Due at 09:00 and seen at 10:30 is
        // 0.0625 days late: 0.000375 + 0.05 = 0.050375.
        double boost;
    } cases[] = {
        {"no dates", 0, 0, now, false, false, 0},
        {"due two days ago", 0, now - 2, now, false, false, 3.0 * 2 / 500},
        {"due two days ago, boosted", 0, now - 2, now, true, false, 2.5 * 3.0 * 2 / 500},
        {"due one day ago, boost needs more", 0, now - 1, now, true, false, 3.0 * 1 / 500},
        {"due today, time passed", 0, today + 9 * OneHour, now, false, false, 3.0 * 1.5 * OneHour / 500 + 0.05},
        {"due later today", 0, today + 12 * OneHour, now, false, false, -3.0 * 1.5 * OneHour / 500 + 0.0055},
        {"due today without time", 0, today, now, false, false, 3.0 * 10.5 * OneHour / 500},
        {"no weights", now - 1, now - 2, now, true, true, 0},
        {"started yesterday", now - 1, 0, now, false, false, 2.0 * 1 / 500},
        {"started this morning", today + 8 * OneHour, 0, now, false, false, 500 * 2.0 * 2.5 * OneHour / 500},
        {"started this morning, due today", today + 8 * OneHour, today + 20 * OneHour, now, false, false,
         -3.0 * 9.5 * OneHour / 500 + 1000 * 2.0 * 2.5 * OneHour / 500},
        {"starts in an hour", now + OneHour, 0, now, false, false, -2.0 * OneHour / 500},
        {"started yesterday, due tomorrow", now - 1, now + 1, now, false, false, -3.0 / 500 + 2.0 / 500},
        {"same start and due", now - 1, now - 1, now, false, false, 3.0 / 500},
        // For another day a date without time counts at 23:59:30 of its day.
        {"due tomorrow, computed for tomorrow", 0, tomorrow, now + 1, false, false,
         3.0 * (now + 1 - (tomorrow + 1 - 30 * OneSecond)) / 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMPriorityConsts consts;
        consts.SetOverdueBoosting(c.overdueBoosting);
        if (c.noWeights) {
            consts.Setddw(0);
            consts.Setsdw(0);
        }
        TTaskNode root(nullptr);
        // The root is computed for the same moment first, so the child multiplies onto a finished
        // parent value and its result shows the date boost alone.
        root.MPriorityCalc().CalcNow(consts, c.at);
        TTaskNode *t = root.AddChild(QStringLiteral("t"), -1);
        t->SetScheduleType(1);
        t->SetDueDateTime(c.due);
        t->SetStartDateTime(c.start);
        t->MPriorityCalc().CalcNow(consts, c.at);
        EXPECT_NEAR(t->MPriorityCalc().PriorityByUrgency() - 1.0, c.boost, 1e-9);
        EXPECT_NEAR(t->MPriorityCalc().PriorityByBoth() - 1.0, c.boost, 1e-9);
        // Dates act on urgency and on the combined score; importance must stay at exactly 1.0.
        EXPECT_EQ(t->MPriorityCalc().PriorityByImportance(), 1.0);
    }
}

TEST(TaskNodePriority, DateOnlyShiftCanBeSwitchedOff)
{
    const TDateTime tomorrow = DateOf(zuvtest::FixedNow()) + 1;
    const qint32 saved = PriorityDateOnlySeconds;
    // This is a global, so it has to be restored after the computation. Otherwise the last
    // TimeBoost case, which expects the shift to 23:59:30, would depend on the order of the tests.
    PriorityDateOnlySeconds = 0;
    TMPriorityConsts consts;
    TTaskNode root(nullptr);
    root.MPriorityCalc().CalcNow(consts, tomorrow + 0.5);
    TTaskNode *t = root.AddChild(QStringLiteral("t"), -1);
    t->SetScheduleType(1);
    t->SetDueDateTime(tomorrow);
    t->MPriorityCalc().CalcNow(consts, tomorrow + 0.5);
    PriorityDateOnlySeconds = saved;
    // With no shift the due date counts from midnight, so noon is half a day late: 3.0 * 0.5 / 500
    // = 0.003.
    EXPECT_NEAR(t->MPriorityCalc().PriorityByUrgency(), 1.0 + 3.0 * 0.5 / 500, 1e-12);
}

TEST(TaskNodePriority, DeepChainOfUncomputedAncestors)
{
    TMPriorityConsts consts;
    TTaskNode root(nullptr);
    TTaskNode *n = &root;
    // The deepest chain a tree may hold.
    constexpr int depth = TTaskNode::KMaxTreeDepth;
    for (int i = 0; i < depth; ++i) {
        n = n->AddChild(QStringLiteral("n"), -1);
        n->SetPriority(101);
        n->MPriorityCalc().Setmi(TMPriorityCalc::KPriorityNotComputed);
    }
    root.MPriorityCalc().Setmi(TMPriorityCalc::KPriorityNotComputed);
    // A single call has to work its way through 256 marked levels. The result is 1.000035187 to
    // the power of 256, about 1.00905.
    n->MPriorityCalc().CalcNow(consts, Now());
    EXPECT_NEAR(n->MPriorityCalc().mi(), std::pow(1.000035187, depth), 1e-9);
    EXPECT_DOUBLE_EQ(n->Parent()->MPriorityCalc().mi() * 1.000035187, n->MPriorityCalc().mi());
}
