// The merge engine's object model: exact keys, entry order, links to indirect objects.
#include "Quilla.h"

#include <gtest/gtest.h>

using namespace quilla;

namespace {

// Keys in stored order, so tests can check position as well as presence.
std::vector<std::string> Keys(const TQuillaDictionaryObject& d)
{
    std::vector<std::string> keys;
    for (auto& e : d.Items)
        keys.push_back(e.Key);
    return keys;
}

TEST(QuillaDictionary, KeysDifferingOnlyInCaseAreTwoEntries)
{
    TQuillaDictionaryObject d;
    d.AddReal("CA", 0.2f);
    d.AddReal("ca", 0.5f);
    ASSERT_EQ(d.Count(), 2u);
    // IndexOfKey matches only the exact spelling, so "Ca" finds neither entry.
    EXPECT_EQ(d.IndexOfKey("ca"), 1);
    EXPECT_EQ(d.IndexOfKey("Ca"), -1);
    // The engine's standard look-ups prefer the exact key and fall back to any letter case.
    EXPECT_EQ(d.FindStandard("CA"), d.ValueAt(0));
    TQuillaDictionaryObject sloppy;
    sloppy.AddName("type", "Page");
    EXPECT_EQ(sloppy.FindStandard("Type"), sloppy.ValueAt(0));
}

TEST(QuillaDictionary, SetItemKeepsPlaceReplaceItemMovesToEndRemoveItemDrops)
{
    TQuillaDictionaryObject d;
    d.AddNumber("A", 1);
    d.AddNumber("B", 2);
    d.AddNumber("C", 3);
    d.SetItem("A", TQuillaNumericObject::Integer(10));
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(AsNumber(d.ValueAt(0))->IntValue, 10);
    // ReplaceItem re-adds the entry at the end, so the keys become B, C, A.
    d.ReplaceItem("A", TQuillaNumericObject::Integer(11));
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"B", "C", "A"}));
    d.RemoveItem("B");
    // Removing a key that is absent changes nothing.
    d.RemoveItem("missing");
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"C", "A"}));
    d.SetItem("Z", TQuillaObjectPtr());  // nil changes nothing
    EXPECT_EQ(d.Count(), 2u);
    // The value placed by ReplaceItem records the dictionary as its Owner.
    EXPECT_EQ(d.ValueAt(1)->Owner, &d);
}

TEST(QuillaDocumentStore, IndirectObjectsAreListedAndReachedThroughLinks)
{
    TQuilla doc;
    TQuillaDictionaryObject* a = doc.NewIndirectDictionary();
    TQuillaDictionaryObject* b = doc.NewIndirectDictionary();
    EXPECT_EQ(a->ObjectNumber, 1);
    EXPECT_EQ(b->ObjectNumber, 2);
    EXPECT_TRUE(a->IsIndirect);
    // With objects 1 and 2 handed out, NextObjectNumber reports 2.
    EXPECT_EQ(doc.NextObjectNumber(), 2);
    // Setting an indirect object as a value stores a link to its number, which FindObject turns
    // back into the object.
    a->SetItem("Next", b);
    auto* link = AsLink(a->Find("Next"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->TargetNumber, 2);
    EXPECT_EQ(doc.FindObject(*link), b);
    EXPECT_EQ(doc.FindObject(TQuillaRef{2, 1}), nullptr);  // another generation is another object
    EXPECT_EQ(doc.ObjectList().size(), 2u);

    TQuillaArrayObject arr;
    arr.Add(b);
    // The null pointer is not added, so after the insert the array holds two items.
    arr.Add(static_cast<TQuillaObject*>(nullptr));
    // Inserting at 0 shifts the link to b to index 1.
    arr.Insert(0, TQuillaNumericObject::Integer(7));
    ASSERT_EQ(arr.Count(), 2u);
    EXPECT_EQ(arr.ItemAt(0)->Kind(), TQuillaKind::qkNumeric);
    EXPECT_EQ(AsLink(arr.ItemAt(1))->TargetNumber, 2);
}

TEST(QuillaStream, SetStreamLengthNeedsTheKey)
{
    TQuillaStreamObject s;
    EXPECT_EQ(s.Dictionary->Owner, &s);
    try {
        // Without a /Length entry the call throws instead of adding one.
        s.SetStreamLength(5);
        FAIL();
    } catch (const EQuillaError& e) {
        EXPECT_STREQ(e.what(), "This stream without a length item");
    }
    s.Dictionary->AddNumber("Length", 0);
    // 16777219 is beyond the integers a float holds exactly, yet IntValue keeps it exactly.
    s.SetStreamLength(16777219);
    EXPECT_EQ(AsNumber(s.Dictionary->Find("Length"))->IntValue, 16777219);
}

} // namespace
