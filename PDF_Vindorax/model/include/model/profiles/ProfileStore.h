// Operations on the stored compression profiles: creation with renumbering, the factory profiles
// and the default profile. All run on the main thread against one ProfileStoreContext.
#pragma once

#include "model/profiles/ProfileStoreContext.h"

#include <QList>
#include <QString>

namespace model {

class CompressionProfile;

// Inserts a profile with the given title (stored as it is; the rename notification is posted),
// rank, creator flag, image quality (0...1), image resolution (dots per inch) and stripMetadata;
// every other attribute keeps the value of a new profile. Then renumbers all profiles of the
// context, unsaved ones included, to ranks 0, 1, 2 ... in rank order, where equal ranks go to the
// newest profile first. Does not save.
CompressionProfile* createProfile(const QString& title, bool stripMetadata, bool hasBeenCreatedByApp,
                                  qint64 rank, ProfileStoreContext& context, float imageQuality,
                                  float imageResolution);

// Inserts "Strong Compression", "Medium Compression" and "Light Compression" (created by the app)
// with createProfile(), in this order, without saving.
void insertFactoryProfiles(ProfileStoreContext& context);

// Adds "Strong Compression", "Medium Compression" and "Light Compression" (created by the app) and
// saves the context. In a fresh store their order is Medium, Strong, Light, so Medium is the
// default profile. A failed save is logged and returned; the profiles stay in the context unsaved.
platform::Result<> createFactoryProfiles(ProfileStoreContext& context);

// The profile with the lowest rank. When the context holds none, the fallback "Medium" (quality
// 0.6, 72 dpi, stripMetadata on, created by the app) is created, unsaved, and returned; a later
// call finds the same object.
CompressionProfile* defaultProfile(ProfileStoreContext& context);

enum class MoveDirection { up, down };

// Gives every profile of the context the ranks 0 ... n-1 in rank order, with profile and its
// neighbour in that direction trading places; a profile without such a neighbour (the first
// moving up, the last moving down) keeps its place. Does not save.
void moveProfile(ProfileStoreContext& context, CompressionProfile* profile, MoveDirection direction);

// Inserts one copy of each source, in order: every setting but "uuid" and "hasBeenCreatedByApp"
// (the copy keeps what a new profile has), rank 999, and the title "%1 copy" of the source's shown
// title, stored as it is and followed by the rename notification. No renumbering, no save.
QList<CompressionProfile*> duplicateProfiles(ProfileStoreContext& context,
                                             const QList<CompressionProfile*>& sources);

}  // namespace model
