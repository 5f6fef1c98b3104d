// Unlocking an original that asks for a password before it can be compressed: the password is
// checked against the working copy, and a right one is kept and lets the variants compress.
#pragma once

#include <QString>

#include <functional>

namespace model {

class OriginalPDFFile;

// The password an original asks for next: the owner password while it restricts changes, then
// the open (user) password while it is locked.
enum class PasswordKind { none, owner, user };
PasswordKind passwordAsked(const OriginalPDFFile& file);

enum class UnlockOutcome {
  unlocked,            // the password was right; every variant waits, the selected one compresses
                       // when automatic compression is on
  userPasswordNeeded,  // the owner password was right; the open password is asked next
  wrongPassword,       // nothing was changed or stored
  couldNotOpen,        // the working copy cannot be read with any password: the variants failed
  nothingToUnlock,     // the original asks for no password (any more)
};

// Checks password for the step passwordAsked(file) names. Every check opens the working copy
// afresh with the password it is given (on the shared file queue, so the main thread never
// waits for qpdf), so a step never passes on the strength of an earlier one. A right password is
// stored on the original and its flag cleared; a wrong one is never stored. completion runs once
// on the main thread (with nothingToUnlock when the original went away meanwhile).
void unlockFile(OriginalPDFFile* file, const QString& password,
                std::function<void(UnlockOutcome)> completion);

}  // namespace model
