#include "run/TargetResolution.h"

#include "platform/CommandLine.h"
#include "platform/files/HostDirectory.h"
#include "platform/files/NamedFile.h"
#include "platform/files/PathServices.h"

void ResolveTarget(int targetIndex, PathString& inputDir, PathString& outputDir, PathString& fileName, bool& directMode) {
    static PathString Target;
    static PathString Expanded;
    static PathString Directory;
    static NameString Name;
    static NameString Extension;
    static NamedFile Named;
    ArgText(targetIndex, Target);
    Clear(fileName);
    if (ArgCount() >= targetIndex) {
        // A file target is an existing regular file that opens for reading;
        // the test never blocks on a FIFO or a device. A FIFO, a socket or
        // a device is named as a file too, and so is a link that the link
        // rule does not follow (or an entry changed as it was opened): the
        // pass refuses them with their reason.
        AssignName(Named, View(Target));
        if (Target.Overflow) Named.Name.Overflow = true;
        HostError why = OpenNamed(Named);
        if (why == 0 || why == NotRegularFile || why == ForeignLink || why == EntryChanged) {
            CloseNamed(Named);
            directMode = true;
            if (SplitDirectoryName(View(Target)).Directory.empty() && !Target.Overflow) {
                // A bare name lies in the start-up directory, which the host
                // holds: it needs no path formed, not even where none can be.
                ExpandPath("", outputDir);
                Assign(inputDir, outputDir);
                Assign(fileName, Target);
                return;
            }
            ExpandPath(View(Target), Expanded);
            SplitPath(View(Expanded), Directory, Name, Extension);
            Assign(inputDir, Directory);
            Assign(fileName, Name);
            Append(fileName, Extension);
            if (Expanded.Overflow) inputDir.Overflow = fileName.Overflow = true;
        } else if (IsEmpty(Target)) {
            Clear(inputDir);  // an empty parameter lists the current directory
        } else {
            Assign(inputDir, Target);
            Append(inputDir, "/");
        }
    } else {
        ExpandPath("", inputDir);
    }
    ExpandPath("", outputDir);
}
