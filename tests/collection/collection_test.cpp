// TObject reference counting and TCollection, against a plain model where the
// behaviour is arithmetic, and in child processes where it is fatal.
#include "archive/collection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/error.h"

namespace {

// Turns an integer tag into a distinct pointer that stands for an item. Items made this way are
// never dereferenced, so tag 0 gives nullptr and can test null handling.
void* Item(std::intptr_t tag) { return reinterpret_cast<void*>(tag); }

// A collection whose DestroyItem only counts, so tests can see which items
// would have been destroyed.
class CountingCollection : public TCollection {
 public:
  // The vector behind destroyed must outlive the collection, because DestroyItem writes into it,
  // possibly as late as the final Release.
  CountingCollection(std::int32_t capacity, std::int32_t step, std::vector<void*>* destroyed)
      : TCollection(capacity, step), destroyed_(destroyed) {}
  // Records the item instead of freeing it, so tests can compare which items were destroyed and in
  // what order.
  void DestroyItem(void* item) override { destroyed_->push_back(item); }

 private:
  std::vector<void*>* destroyed_;
};

// Snapshot of the contents in index order through Count and ItemAt, for comparing with a
// std::vector model.
std::vector<void*> Items(const TCollection& c) {
  std::vector<void*> out;
  for (std::int32_t i = 0; i < c.Count(); ++i) out.push_back(c.ItemAt(i));
  return out;
}

// The count starts at 1, and AddRef and Release return the new count. Only the release that
// reaches zero runs Cleanup and then the destructor, in that order. After it, probe is deleted and
// must not be touched.
TEST(ObjectTest, ReleaseOfTheLastReferenceRunsCleanupThenDestroys) {
  // Static because the local struct Probe cannot capture locals; it is cleared so repeated runs
  // start empty.
  static std::vector<std::string> events;
  events.clear();
  struct Probe : TObject {
    void Cleanup() override { events.push_back("cleanup"); }
    ~Probe() override { events.push_back("destroyed"); }
  };
  auto* probe = new Probe;
  EXPECT_EQ(probe->RefCount(), 1);
  EXPECT_EQ(probe->AddRef(), 2);
  EXPECT_EQ(probe->Release(), 1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(probe->Release(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"cleanup", "destroyed"}));
}

// IsA returns the object itself when the name equals its own class name or a base class name
// exactly: case-sensitive and with no trimming. Any other name, including an empty or null one,
// gives nullptr.
TEST(ObjectTest, IsAAnswersForOwnAndBaseNamesExactly) {
  TObject object;
  TCollection collection(0, 1);
  struct Case {
    TObject* object;
    const char* name;
    bool answers;
  } cases[] = {
      {&object, "TObject", true},         {&object, "TCollection", false},
      {&object, "tobject", false},        {&object, "TObject ", false},
      {&collection, "TObject", true},     {&collection, "TCollection", true},
      {&collection, "TIniFile", false},   {&collection, "", false},
      {&collection, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.object->IsA(c.name), c.answers ? c.object : nullptr)
        << c.object->ClassName() << " IsA " << (c.name ? c.name : "(null)");
  }
  EXPECT_STREQ(object.ClassName(), "TObject");
  EXPECT_STREQ(collection.ClassName(), "TCollection");
}

// With capacity 20 and step 10, capacity stays 20 through the 20th append, the 21st append grows
// it to 30 and the 31st to 40. Append returns the index of the new item, so the i-th append
// returns i - 1.
TEST(CollectionTest, GrowsByTheFixedStep) {
  TCollection c(20, 10);
  std::vector<std::int32_t> capacityAfter;
  for (int i = 1; i <= 31; ++i) {
    EXPECT_EQ(c.Append(Item(i)), i - 1);
    capacityAfter.push_back(c.Capacity());
  }
  EXPECT_EQ(capacityAfter[19], 20);
  EXPECT_EQ(capacityAfter[20], 30);  // the 21st append
  EXPECT_EQ(capacityAfter[29], 30);
  EXPECT_EQ(capacityAfter[30], 40);  // the 31st
  for (int i = 0; i < 31; ++i) EXPECT_EQ(c.ItemAt(i), Item(i + 1));
}

// SetCapacity clamps what it is asked for. Asking for 0 with 5 items gives 5, never below Count,
// and asking for 100000 gives kMaxCapacity. Either way the items keep their order.
TEST(CollectionTest, SetCapacityKeepsTheItemsAndStaysWithinLimits) {
  TCollection c(0, 4);
  for (int i = 1; i <= 5; ++i) c.Append(Item(i));
  c.SetCapacity(0);
  EXPECT_EQ(c.Capacity(), 5);
  c.SetCapacity(100000);
  EXPECT_EQ(c.Capacity(), TCollection::kMaxCapacity);
  EXPECT_EQ(Items(c), (std::vector<void*>{Item(1), Item(2), Item(3), Item(4), Item(5)}));
}

// Each step is applied to the collection and to a std::vector model, and the two are compared
// after every step. Traced, the model ends as [null, 1, 9], so tag 9 sits at index 2. Inserting at
// index Count appends. Starting at capacity 2 with step 3, the fourth item forces growth.
TEST(CollectionTest, InsertRemoveAndReplaceFollowAModel) {
  TCollection c(2, 3);
  std::vector<void*> model;
  struct Step {
    char op;  // i: insert, r: remove, p: replace
    std::int32_t index;
    std::intptr_t tag;
  } steps[] = {{'i', 0, 1}, {'i', 0, 2}, {'i', 2, 3}, {'i', 1, 0},  {'p', 3, 9},
               {'r', 0, 0}, {'i', 3, 4}, {'r', 3, 0}, {'i', 1, 5}, {'r', 1, 0}};
  for (const Step& s : steps) {
    switch (s.op) {
      case 'i':
        c.InsertAt(s.index, Item(s.tag));
        model.insert(model.begin() + s.index, Item(s.tag));
        break;
      case 'r':
        c.RemoveAt(s.index);
        model.erase(model.begin() + s.index);
        break;
      case 'p':
        c.ReplaceAt(s.index, Item(s.tag));
        model[s.index] = Item(s.tag);
        break;
    }
    ASSERT_EQ(Items(c), model) << "after " << s.op << " at " << s.index;
  }
  EXPECT_EQ(c.IndexOfItem(Item(9)), 2);
}

// The search compares pointers and returns the first match, and nullptr can be searched for too.
// RemoveItem removes only the first occurrence: [7, 8, 7, null] becomes [8, 7, null].
TEST(CollectionTest, IndexOfItemFindsTheFirstOfEqualPointers) {
  TCollection c(4, 4);
  for (std::intptr_t tag : {7, 8, 7, 0}) c.Append(Item(tag));
  EXPECT_EQ(c.IndexOfItem(Item(7)), 0);
  EXPECT_EQ(c.IndexOfItem(nullptr), 3);
  c.RemoveItem(Item(7));
  EXPECT_EQ(Items(c), (std::vector<void*>{Item(8), Item(7), nullptr}));
}

// Predicates for FindFirst and FindLast. They return 1 for a match; Returns2 checks that any other
// nonzero value does not count.
std::int32_t Returns2(void*, std::intptr_t) { return 2; }
std::int32_t Equals(void* item, std::intptr_t arg) { return item == Item(arg) ? 1 : 0; }
std::int32_t Below(void* item, std::intptr_t arg) {
  return reinterpret_cast<std::intptr_t>(item) < arg ? 1 : 0;
}

TEST(CollectionTest, FindAndForEachVisitInOrder) {
  TCollection c(5, 5);
  for (std::intptr_t tag : {3, 1, 4, 1, 5}) c.Append(Item(tag));
  EXPECT_EQ(c.FindFirst(Returns2, 0), nullptr);  // only 1 counts as a match
  EXPECT_EQ(c.FindLast(Returns2, 0), nullptr);
  // Over {3, 1, 4, 1, 5}, FindFirst with "below 5" gives the first item, 3. FindLast gives the 1
  // at index 3, because 5 is not below 5.
  EXPECT_EQ(c.FindFirst(Below, 5), Item(3));
  EXPECT_EQ(c.FindLast(Below, 5), Item(1));
  EXPECT_EQ(c.FindFirst(Equals, 9), nullptr);
  // Static so the lambda passed to ForEachItem needs no capture.
  static std::vector<std::intptr_t> seen;
  seen.clear();
  c.ForEachItem([](void* item, std::intptr_t arg) {
    seen.push_back(reinterpret_cast<std::intptr_t>(item) * arg);
  }, 10);
  // Each tag is multiplied by the argument 10 and recorded in index order.
  EXPECT_EQ(seen, (std::vector<std::intptr_t>{30, 10, 40, 10, 50}));
}

TEST(CollectionTest, RemoveNullsKeepsTheOrderOfTheRest) {
  TCollection c(4, 4);
  for (std::intptr_t tag : {1, 0, 2, 0}) c.Append(Item(tag));
  c.RemoveNulls();
  EXPECT_EQ(Items(c), (std::vector<void*>{Item(1), Item(2)}));
}

// DropAll sets Count to 0 but keeps the capacity, and it never calls DestroyItem, even with
// ownsItems set. The collection is then empty when it goes out of scope, so nothing is destroyed
// there either.
TEST(CollectionTest, DropAllDestroysNothingEvenWhenOwning) {
  std::vector<void*> destroyed;
  {
    CountingCollection c(4, 4, &destroyed);
    c.ownsItems = 1;
    c.Append(Item(1));
    c.Append(Item(2));
    c.DropAll();
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.Capacity(), 4);
  }
  EXPECT_TRUE(destroyed.empty());
}

// Each pass adds a second reference. The first Release leaves one reference and destroys nothing.
// The last Release destroys the items, in index order, only when ownsItems is nonzero.
TEST(CollectionTest, OwnershipDecidesWhatReleaseDestroys) {
  for (std::int32_t owns : {0, 1}) {
    std::vector<void*> destroyed;
    // Allocated with new because the final Release deletes the object.
    auto* c = new CountingCollection(2, 2, &destroyed);
    c->ownsItems = owns;
    c->Append(Item(1));
    c->Append(Item(2));
    c->AddRef();
    EXPECT_EQ(c->Release(), 1);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(c->Release(), 0);
    EXPECT_EQ(destroyed, owns ? (std::vector<void*>{Item(1), Item(2)}) : std::vector<void*>{});
  }
}

// DisposeAt and DisposeItem remove an item and pass it to DestroyItem even though ownsItems is
// never set here. DisposeAll then destroys the rest in index order and leaves Count at 0.
TEST(CollectionTest, DisposeOperationsDestroyWhatTheyRemove) {
  std::vector<void*> destroyed;
  CountingCollection c(4, 4, &destroyed);
  for (std::intptr_t tag : {1, 2, 3, 4}) c.Append(Item(tag));
  c.DisposeAt(1);
  c.DisposeItem(Item(4));
  EXPECT_EQ(destroyed, (std::vector<void*>{Item(2), Item(4)}));
  EXPECT_EQ(Items(c), (std::vector<void*>{Item(1), Item(3)}));
  c.DisposeAll();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(destroyed, (std::vector<void*>{Item(2), Item(4), Item(1), Item(3)}));
}

// The default DestroyItem must release each malloced block, and the null item in between must not
// disturb the final Release.
TEST(CollectionTest, DefaultDestroyItemFreesMallocedItems) {
  // Run under the sanitizers, a leak or a wrong deallocator shows here.
  auto* c = new TCollection(2, 2);
  c->ownsItems = 1;
  c->Append(std::malloc(16));
  c->Append(nullptr);
  c->Append(std::malloc(32));
  EXPECT_EQ(c->Release(), 0);
}

// --- fatal paths -----------------------------------------------------------

class CollectionDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style re-runs the test binary for each death test instead of forking the
  // current process as it stands.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Builds the exact report text expected on stderr. EXPECT_EXIT reads it as a regular expression,
// which is why the messages escape "." and "(".
std::string Report(int line, const std::string& message) {
  return "Run-time error\nFile acollect, line " + std::to_string(line) + ":\n" + message + "\n";
}

// Runs inside the child process, so the report goes to stderr, where EXPECT_EXIT matches it.
void Quiet() { setRuntimeErrorPresenter(presentRuntimeErrorOnStderr); }

// Valid indexes run from 0 to Count - 1, so both -1 and Count are fatal. DisposeAt fails with the
// same report as ItemAt. RemoveItem fails with the same report as IndexOfItem when the item is
// absent.
TEST_F(CollectionDeathTest, BadIndexesAndMissingItemsAreFatal) {
  TCollection c(3, 3);
  for (std::intptr_t tag : {1, 2, 3}) c.Append(Item(tag));
  EXPECT_EXIT({ Quiet(); c.ItemAt(3); }, ::testing::ExitedWithCode(1),
              Report(52, "Collection index 3 is out of bounds"));
  EXPECT_EXIT({ Quiet(); c.ItemAt(-1); }, ::testing::ExitedWithCode(1),
              Report(52, "Collection index -1 is out of bounds"));
  EXPECT_EXIT({ Quiet(); c.RemoveAt(7); }, ::testing::ExitedWithCode(1),
              Report(59, "Removing element no\\. 7"));
  EXPECT_EXIT({ Quiet(); c.DisposeAt(3); }, ::testing::ExitedWithCode(1),
              Report(52, "Collection index 3 is out of bounds"));
  EXPECT_EXIT({ Quiet(); c.ReplaceAt(3, nullptr); }, ::testing::ExitedWithCode(1),
              Report(85, "Collection index 3 is out of bounds"));
  EXPECT_EXIT({ Quiet(); c.IndexOfItem(Item(9)); }, ::testing::ExitedWithCode(1),
              Report(149, "Item not found"));
  EXPECT_EXIT({ Quiet(); c.RemoveItem(Item(9)); }, ::testing::ExitedWithCode(1),
              Report(149, "Item not found"));
}

// InsertAt accepts indexes up to Count, so with one item, 2 and -1 are fatal. A step of 0 or less
// means the collection cannot grow, and the report includes the step.
TEST_F(CollectionDeathTest, InsertionsThatWouldWritePastTheArrayAreFatal) {
  TCollection c(2, 2);
  c.Append(Item(1));
  EXPECT_EXIT({ Quiet(); c.InsertAt(2, nullptr); }, ::testing::ExitedWithCode(1),
              Report(112, "Inserting at index 2 is out of bounds"));
  EXPECT_EXIT({ Quiet(); c.InsertAt(-1, nullptr); }, ::testing::ExitedWithCode(1),
              Report(112, "Inserting at index -1 is out of bounds"));

  for (std::int32_t step : {0, -5}) {
    TCollection fixed(1, step);
    fixed.Append(Item(1));
    EXPECT_EXIT({ Quiet(); fixed.Append(Item(2)); }, ::testing::ExitedWithCode(1),
                Report(121, "Collection is full and cannot grow \\(step " + std::to_string(step) + "\\)"));
  }

  // The collection starts at kMaxCapacity, so the appends need no growth. Once it is full, any
  // insertion is fatal.
  TCollection full(TCollection::kMaxCapacity, 100);
  for (std::int32_t i = 0; i < TCollection::kMaxCapacity; ++i) full.Append(nullptr);
  EXPECT_EQ(full.Capacity(), TCollection::kMaxCapacity);
  EXPECT_EXIT({ Quiet(); full.InsertAt(0, Item(1)); }, ::testing::ExitedWithCode(1),
              Report(117, "Collection is full \\(65535 items\\)"));
}

}  // namespace
