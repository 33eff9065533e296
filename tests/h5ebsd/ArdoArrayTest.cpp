/*
 * Exercises ArdoArray through its bool form: creation, resizing, element access, memory ownership
 * and text output. The tests share no state; each one creates its own array through CreateArray
 * and checks sizes and values after the calls that change them. The ownership test alone frees
 * memory by hand, because there the array has given its block up.
 */
#include "common/ArdoArray.h"

#include <gtest/gtest.h>

#include <sstream>

using BoolArray = ArdoArray<bool>;

TEST(ArdoArrayTest, CreateArrayOfZeroHoldsOneElement)
{
  BoolArray::Pointer a = BoolArray::CreateArray(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetNumberOfTuples(), 1u);
  EXPECT_EQ(a->getTypeSize(), 1);
  // Unlike CreateArray(0), which leaves one tuple, Resize(0) really empties the array, and
  // GetVoidPointer(0) is then null.
  EXPECT_EQ(a->Resize(0), 1);
  EXPECT_EQ(a->GetNumberOfTuples(), 0u);
  EXPECT_EQ(a->GetVoidPointer(0), nullptr);
  EXPECT_EQ(BoolArray::NullPointer(), nullptr);
}

TEST(ArdoArrayTest, ResizeKeepsValuesAndBoundsVoidPointer)
{
  BoolArray::Pointer a = BoolArray::CreateArray(3);
  a->initializeWithZeros();
  a->SetValue(1, true);
  // Resizing to the present size also reports success with 1.
  EXPECT_EQ(a->Resize(3), 1);
  EXPECT_EQ(a->Resize(1000), 1);
  EXPECT_EQ(a->GetNumberOfTuples(), 1000u);
  EXPECT_FALSE(a->GetValue(0));
  EXPECT_TRUE(a->GetValue(1));
  EXPECT_EQ(a->GetVoidPointer(999), static_cast<void*>(a->GetPointer(999)));
  // Index 1000 is one past the last tuple, and gives null instead of an end pointer.
  EXPECT_EQ(a->GetVoidPointer(1000), nullptr);
  a->initialize();
  EXPECT_EQ(a->GetNumberOfTuples(), 0u);
}

TEST(ArdoArrayTest, MemoryNotOwnedIsCopiedOnResizeAndNotFreed)
{
  BoolArray::Pointer a = BoolArray::CreateArray(4);
  a->SetValue(0, true);
  a->SetValue(1, false);
  // From here on the block belongs to the test, which frees it at the end.
  a->releaseOwnership();
  bool* before = a->GetPointer(0);
  bool* after = a->ResizeAndExtend(2);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before); // fresh memory; the old block stays with its owner
  EXPECT_TRUE(a->GetValue(0));
  EXPECT_FALSE(a->GetValue(1));
  std::free(before); // the array must not have freed it (ASan reports a double free otherwise)
}

TEST(ArdoArrayTest, ValueToStringAndByteSwap)
{
  BoolArray::Pointer a = BoolArray::CreateArray(3);
  a->SetValue(0, true);
  a->SetValue(1, false);
  a->SetValue(2, true);
  // A bool of one byte has no byte order, so the values below come out unchanged.
  a->byteSwapElements();
  EXPECT_EQ(a->valueToString(','), "1,0,1");
  EXPECT_EQ(a->valueToString(std::string(" | ")), "1 | 0 | 1");
}

TEST(ArdoArrayTest, PrintSelf)
{
  BoolArray::Pointer a = BoolArray::CreateArray(3);
  a->SetValue(0, true);
  a->SetValue(1, false);
  a->SetValue(2, true);
  std::ostringstream out;
  a->printSelf(out, 0);
  EXPECT_EQ(out.str(), "ArdoArray<T>\n"
                       "  Number of Elements: 3\n"
                       "  Begin Data\n"
                       "  {  1 \n"
                       "  0   1   }\n");
  std::ostringstream indented;
  a->printSelf(indented, 1);
  // 15 characters are the two blanks of indent level 1, the 12 of the class name and the line end.
  EXPECT_EQ(indented.str().substr(0, 15), "  ArdoArray<T>\n");
}
