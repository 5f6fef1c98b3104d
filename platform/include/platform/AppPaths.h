// Every location the application and its companions use; nothing else builds these paths.
#pragma once

#include <QString>

namespace platform {

// An XDG variable that is unset, empty or not an absolute path stands for its default under HOME
// (~/.config, ~/.local/share, ~/.local/state, ~/.cache), as the base directory rules say.
class AppPaths {
 public:
  // Build settings (CMake BUNDLE_ID and GROUP_ID).
  static QString bundleId();
  static QString groupId();

  // $XDG_CONFIG_HOME/BUNDLE_ID: BUNDLE_ID.plist, clt.plist, aa.plist, GROUP_ID.plist.
  static QString preferencesDir();
  static QString standardDefaultsFile();                // BUNDLE_ID.plist
  static QString groupDefaultsFile();                   // GROUP_ID.plist
  static QString preferencesFile(const QString& name);  // e.g. "clt.plist"

  // $XDG_DATA_HOME/BUNDLE_ID (the application's container) and the profile store in it.
  static QString dataDir();
  static QString profileStoreFile();  // PDF_Vindorax.sqlite

  // $XDG_STATE_HOME/BUNDLE_ID/Logs and the log file "PDF Vindorax.log" in it.
  static QString logsDir();
  static QString logFile();

  // The private temporary folder of this process (mode 0700, under $XDG_CACHE_HOME/BUNDLE_ID,
  // named "tmp-<pid>-XXXXXX"), made on first use; empty when it cannot be made (logged). Every
  // "temporary folder" of the application is this one. Thread-safe. Making it first removes the
  // folders that processes of the user which no longer run left there (killed, crashed): only
  // folders of that name pattern and owner, never through a symbolic link.
  static QString temporaryDir();
  // A new path in the temporary folder: a fresh upper-case UUID followed by suffix (e.g. ".pdf");
  // a "/" in suffix becomes "_". Empty when the folder cannot be made.
  static QString newTemporaryPath(const QString& suffix);
  // Removes everything inside the temporary folder, never the folder's outside: symbolic links
  // are removed, not followed, and other file systems mounted inside are left alone. Returns
  // false when something could not be removed; error then names the first failure. The folder
  // itself is removed when the process exits.
  static bool emptyTemporaryDir(QString* error = nullptr);

  // $XDG_CACHE_HOME/BUNDLE_ID/Results: the files the automation front ends hand back. Unlike the
  // temporary folder it outlives the process, since the caller reads the files afterwards.
  static QString automationResultsDir();

  // The process's current folder as the shell names it ($PWD keeps the symbolic links the user
  // went through), or the folder itself when $PWD is unset or names another folder.
  static QString currentDirectory();

  // The user's own XDG folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME), where other programs look for
  // what the automation pane installs: file-manager entries, autostart entries.
  static QString userDataHome();
  static QString userConfigHome();

  // ~/.local/bin/pdvx, the command-line link.
  static QString commandLineLink();
  // The runtime folder for the one-instance socket: $XDG_RUNTIME_DIR, else a private per-user
  // folder that every process of the user finds (never the per-process temporary folder).
  static QString runtimeDir();
};

}  // namespace platform
