#pragma once
// Unpacks and packs zip archives. Stateless; create it around each call.

#include "framework/mVAssemblyExport.h"

#include <QString>

class MV_ASSEMBLY_EXPORT mVZipWorker
{
public:
    mVZipWorker() = default;
    ~mVZipWorker() = default;

    // Extracts the whole archive into folder (created when missing); true iff at least one
    // file was extracted. The entries are checked before anything is written: the archive is
    // refused (false) when an entry is a symbolic link, has an absolute name, a drive letter,
    // a backslash or a ".." part, when it holds more than 10,000 entries, or when its declared
    // sizes pass 2 GiB; extraction also stops once 2 GiB were written. On any failure what
    // this call wrote is removed again (a file that was there before is left whole or
    // replaced whole). Every refusal and failure writes one debug line saying why.
    bool UnzipFile(const QString& archive, const QString& folder);
    // The same for an archive that carries one file of at most largestFile bytes (a case's
    // model file, perhaps with a note or a folder entry beside it): refused before anything
    // is written when it holds more than 16 entries, an entry more than 4 folders deep, or its
    // declared sizes pass largestFile or 64 times the archive's own size; extraction also
    // stops there. *diskFull (when given) tells whether it failed for a full disk.
    bool UnzipSingleFile(const QString& archive, const QString& folder, quint64 largestFile,
                         bool* diskFull = nullptr);
    // Writes archive holding the one file (under its own name); false when that fails.
    bool ZipFile(const QString& file, const QString& archive);
    // Writes <parent>/<name>.zip of folder <parent>/<name>: a directory entry "<name>/" and
    // "<name>/<file>" for each plain, non-hidden file (no subfolders). Reports nothing; a
    // file that cannot be read goes in empty.
    void ZipDir(const QString& folder);
};
