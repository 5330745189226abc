// Copying the firmware package onto a card so that the card's index never names a version its
// image is not.
#pragma once

#include "platform/vcl/System.h"

// One file of the package and where it goes on the card.
struct CardFile {
  String Source;
  String Destination;
};

// Puts the image and the index onto a card as a pair, in these steps:
//  1. the image is copied to a temporary name beside its destination and flushed to the card;
//  2. so is the index;
//  3. the card's old index, if any, is moved aside;
//  4. the new image takes its place;
//  5. the new index takes its place;
//  6. the old index that was moved aside is deleted.
// Up to step 3 the card holds its old pair; between steps 3 and 5 it holds an image without an
// index; from step 5 on, the new pair. So wherever the copy stops, also with the card taken out,
// the card's index (if it has one) names the image beside it. A step that fails removes the
// temporary files and, before step 4, puts the old index back, leaving the old pair; after
// step 4 the old index would name an image that is gone, so it is not put back. A move that
// reports a failure after its names have changed on the card (the card could not be made to
// keep the change) is taken as done, by the names, so that no step undoes it and a complete new
// pair counts as copied. A card taken out may keep the temporary files; the next copy replaces
// them.
class CardPairCopy {
 public:
  static constexpr int kStepCount = 6;

  CardPairCopy(CardFile Image, CardFile Index);

  // Runs every step; false when one failed.
  bool Run();

  // Runs step `Step` (0 to kStepCount - 1) of those above; the steps must be run in order.
  // False when it failed and the copy is over (what could be undone is undone). The copy is
  // complete once the index is in place: failing to delete the old one after that still counts
  // as done, and the next copy deletes it.
  bool RunStep(int Step);

 private:
  void Abandon();

  CardFile image_;
  CardFile index_;
  String imageTemporary_;
  String indexTemporary_;
  String indexAside_;
  bool hadIndex_ = false;
};

// The temporary name a copy to Destination is written under.
String TemporaryCardName(const String& Destination);

// The name the card's old index is moved aside to while the new image takes its place.
String AsideCardName(const String& Destination);
