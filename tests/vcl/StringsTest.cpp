#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/vcl/Classes.h"

namespace {

class StringList : public ::testing::Test {
 protected:
  StringList() {
    list.OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, &list);
      ++changes;
    };
  }

  TStringList list;
  int changes = 0;
};

TEST_F(StringList, AddCountsAndIndexes) {
  EXPECT_EQ(list.Add("Tx=,5A,A6"), 0);
  EXPECT_EQ(list.Add("5A, A4 =01,"), 1);
  EXPECT_EQ(list.Count, 2);
  EXPECT_EQ(list[1], "5A, A4 =01,");
  EXPECT_EQ(list.Strings(0), "Tx=,5A,A6");
  EXPECT_EQ(changes, 2);
}

TEST_F(StringList, TextJoinsWithLineBreaks) {
  list.Add("a");
  list.Add("b");
  EXPECT_EQ(list.Text, "a\r\nb\r\n");
}

TEST_F(StringList, TextIsSplitAtEveryKindOfLineBreakInOneChange) {
  list.Add("old");
  changes = 0;
  list.Text = "one\r\ntwo\nthree\rfour\r\n";
  ASSERT_EQ(list.Count, 4);
  EXPECT_EQ(list[2], "three");
  EXPECT_EQ(list[3], "four");
  EXPECT_EQ(changes, 1);
}

TEST_F(StringList, EmptyLinesSurviveTheText) {
  list.Text = "a\r\n\r\nb";
  ASSERT_EQ(list.Count, 3);
  EXPECT_EQ(list[1], "");
}

TEST_F(StringList, ClearEmptiesAndTellsOnlyWhenSomethingWentAway) {
  list.Clear();
  EXPECT_EQ(changes, 0);
  list.Add("x");
  list.Clear();
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(changes, 2);
}

TEST_F(StringList, InsertDeleteAndPut) {
  list.Add("a");
  list.Add("c");
  list.Insert(1, "b");
  list.Delete(0);
  list.Put(1, "C");
  EXPECT_EQ(list.Text, "b\r\nC\r\n");
}

TEST_F(StringList, EditsAnywhereKeepEveryOtherLine) {
  // A few texts, the empty one included, so that runs of equal lines form, grow, split and
  // shrink; edited at the front, in the middle and at the end.
  const std::vector<String> texts{"5A, A1 =", "", "Tx=,5A,A6,00,00,00", "5A, A4 =0C,00,BA,55,",
                                  "x"};
  std::vector<String> model;
  std::mt19937 random(7);
  const auto anyIndex = [&](std::size_t size) {
    return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, size)(random));
  };
  for (int step = 0; step < 2000; ++step) {
    const String line =
        texts[std::uniform_int_distribution<std::size_t>(0, texts.size() - 1)(random)];
    const int kind = model.empty() ? 0 : std::uniform_int_distribution<int>(0, 3)(random);
    if (kind <= 1) {
      const int at = kind == 0 ? static_cast<int>(model.size()) : anyIndex(model.size());
      list.Insert(at, line);
      model.insert(model.begin() + at, line);
    } else if (kind == 2) {
      const int at = anyIndex(model.size() - 1);
      list.Put(at, line);
      model[static_cast<std::size_t>(at)] = line;
    } else {
      const int at = anyIndex(model.size() - 1);
      list.Delete(at);
      model.erase(model.begin() + at);
    }
    ASSERT_EQ(list.Count, static_cast<int>(model.size())) << "step " << step;
    for (std::size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(list[static_cast<int>(i)], model[i]) << "step " << step;
    }
  }
}

TEST_F(StringList, ALongLogOfRepeatedLinesKeepsEachOne) {
  list.Add("Tx=,5A,A4,0C,00,04,00");
  for (int i = 0; i < 100000; ++i) list.Add("5A, A1 =");
  list.Add("5A, A4 =0C,00,BA,55,A0,00,00,04,");
  ASSERT_EQ(list.Count, 100002);
  EXPECT_EQ(list[0], "Tx=,5A,A4,0C,00,04,00");
  EXPECT_EQ(list[1], "5A, A1 =");
  EXPECT_EQ(list[100000], "5A, A1 =");
  EXPECT_EQ(list[100001], "5A, A4 =0C,00,BA,55,A0,00,00,04,");
  list.Put(50000, "changed");
  EXPECT_EQ(list[49999], "5A, A1 =");
  EXPECT_EQ(list[50000], "changed");
  EXPECT_EQ(list[50001], "5A, A1 =");
  EXPECT_EQ(list.Count, 100002);
}

TEST_F(StringList, IndexesOutsideTheListRaise) {
  list.Add("a");
  EXPECT_THROW(list[1], EListError);
  EXPECT_THROW(list[-1], EListError);
  EXPECT_THROW(list.Delete(1), EListError);
  EXPECT_THROW(list.Insert(2, "x"), EListError);
  EXPECT_NO_THROW(list.Insert(1, "end"));
  EXPECT_EQ(list.Count, 2);
}

TEST_F(StringList, AssignCopiesAnotherList) {
  TStringList source;
  source.Add("x");
  source.Add("y");
  list.Add("gone");
  changes = 0;
  list.Assign(&source);
  EXPECT_EQ(list.Text, "x\r\ny\r\n");
  EXPECT_EQ(changes, 1);
}

}  // namespace
