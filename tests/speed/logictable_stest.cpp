// The registry's growing table on its own: every id found after growth,
// ids that share a home slot all found, removals that leave no entry
// stranded behind a hole, and refusals of a second insert under one id.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "logic_table.h"

namespace
{
    // Stand-in pointers: the table never looks behind them.
    CLogicEntity *fake(int id) { return reinterpret_cast<CLogicEntity *>(size_t(id) * 16 + 16); }

    TEST(logictable, growsPastOneHundredThousandAndFindsEveryId)
    {
        logictable t;
        for(int id = 0; id < 100000; id++) ASSERT_TRUE(t.insert(id * 7, fake(id)));
        EXPECT_EQ(t.count(), 100000);
        for(int id = 0; id < 100000; id++) ASSERT_EQ(t.find(id * 7), fake(id)) << id;
        EXPECT_EQ(t.find(3), nullptr);
        EXPECT_EQ(t.find(700000), nullptr);
        std::vector<int> ids = t.ids();
        std::sort(ids.begin(), ids.end());
        ASSERT_EQ(ids.size(), size_t(100000));
        for(int i = 0; i < 100000; i++) ASSERT_EQ(ids[i], i * 7);
    }

    TEST(logictable, aSecondInsertUnderOneIdAndANullEntityAreRefused)
    {
        logictable t;
        EXPECT_TRUE(t.insert(5, fake(1)));
        EXPECT_FALSE(t.insert(5, fake(2)));
        EXPECT_FALSE(t.insert(6, nullptr));
        EXPECT_EQ(t.find(5), fake(1));
        EXPECT_EQ(t.count(), 1);
        EXPECT_EQ(t.remove(6), nullptr);
        EXPECT_EQ(t.remove(5), fake(1));
        EXPECT_EQ(t.remove(5), nullptr);
        EXPECT_EQ(t.count(), 0);
    }

    // Ids that land on a few home slots make long probe runs that wrap
    // around the table's end; removing from anywhere in them, in random
    // order, must keep the rest reachable. Checked against a map.
    TEST(logictable, randomRemovalsInCollidingRunsKeepTheRestFound)
    {
        for(int step : { 1, 1024, 1 << 16, 2654435 })
        {
            SCOPED_TRACE(step);
            logictable t;
            std::map<int, CLogicEntity *> model;
            std::vector<int> ids;
            for(int i = 0; i < 700; i++) ids.push_back(int((unsigned(i) * unsigned(step)) & 0x7FFFFFFF));
            std::mt19937 rng(step);
            for(int round = 0; round < 3; round++)
            {
                for(int id : ids) if(!model.count(id)) { ASSERT_TRUE(t.insert(id, fake(id & 0xFFFFF))); model[id] = fake(id & 0xFFFFF); }
                std::shuffle(ids.begin(), ids.end(), rng);
                for(size_t k = 0; k < ids.size() * 2 / 3; k++)
                {
                    int id = ids[k];
                    ASSERT_EQ(t.remove(id), model.count(id) ? model[id] : nullptr);
                    model.erase(id);
                    if(k % 50 != 0) continue;
                    for(int other : ids) ASSERT_EQ(t.find(other), model.count(other) ? model[other] : nullptr);
                }
                ASSERT_EQ(t.count(), int(model.size()));
                for(int id : ids) ASSERT_EQ(t.find(id), model.count(id) ? model[id] : nullptr);
            }
        }
    }
}
