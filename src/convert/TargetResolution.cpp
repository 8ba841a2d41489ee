#include "convert/TargetResolution.h"

#include "convert/ConversionRun.h"
#include "platform/CommandLine.h"
#include "platform/files/NamedFile.h"
#include "platform/files/PathServices.h"

void ResolveTarget(int targetIndex, PathString& outputDir, PathString& fileName, bool& directMode) {
    static PathString Target;
    static PathString Expanded;
    static PathString Directory;
    static NameString Name;
    static NameString Extension;
    ArgText(targetIndex, Target);
    Clear(fileName);
    if (ArgCount() >= targetIndex) {
        // A file target is an existing regular file that opens for reading;
        // the test never blocks on a FIFO or a device.
        AssignName(Run.Named, View(Target));
        if (Target.Overflow) Run.Named.Name.Overflow = true;
        OpenNamed(Run.Named, 0);
        if (TakeIoError() == 0) {
            CloseNamed(Run.Named);
            ExpandPath(View(Target), Expanded);
            SplitPath(View(Expanded), Directory, Name, Extension);
            Assign(Run.InputDir, Directory);
            Assign(fileName, Name);
            Append(fileName, Extension);
            if (Expanded.Overflow) Run.InputDir.Overflow = fileName.Overflow = true;
            directMode = true;
        } else if (IsEmpty(Target)) {
            Clear(Run.InputDir);  // an empty parameter lists the current directory
        } else {
            Assign(Run.InputDir, Target);
            Append(Run.InputDir, "/");
        }
    } else {
        ExpandPath("", Run.InputDir);
    }
    ExpandPath("", outputDir);
}
