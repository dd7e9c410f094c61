#pragma once

#include <QString>

// Folders and files that no other account of the machine may open: folders 0700, files 0600.
// Only group and other bits are ever taken away; what the owner may do is left as it is (a
// store that someone made read-only stays read-only).
namespace base::private_files {

// Makes the folder and any missing parents, each created one for this account alone, and
// takes the others' bits off the folder itself. False when it could not be made.
bool makeFolder(const QString& path);
// Creates an empty file for this account alone when there is none (a database that SQLite
// then fills, whose journal files take its mode); an existing file loses the others' bits.
void makeFile(const QString& path);
// Takes the others' bits off one file or folder.
void restrict(const QString& path);
// Takes the others' bits off the folder and everything under it; links are not followed.
void mendTree(const QString& root);

}  // namespace base::private_files
