#include "pass/StreamFilter.h"

#include "pass/ChunkBlock.h"
#include "pass/Pass.h"
#include "platform/files/HostFiles.h"
#include "platform/CommandLine.h"

TextStreams TextStreamsNamed(int targetIndex, int outputIndex) {
    TextStreams streams;
    streams.In = ArgCount() >= targetIndex && ArgView(targetIndex) == "-";
    streams.Out = ArgCount() == outputIndex ? ArgView(outputIndex) == "-" : streams.In;
    return streams;
}

bool FilterChunks(Pass& pass) {
    int count;
    int64_t read = 0;
    bool watched = ToStandardOutput(pass) && !HostIsFile(pass.InHandle);
    ChunkRead once = watched ? ChunkRead::Once : ChunkRead::Unwatched;
    do {
        count = PassBlock(pass, BlockSize, once);
        if (count > 0) read += count;
    } while (count > 0);
    // A named file is read to the size it had when it opened, as in the
    // chunk loop; standard input has none to keep to.
    return count == 0 && PassReadWhole(pass, read);
}

bool FilterPass(Pass& pass) {
    pass.OutHandle = HostStandardOutput;
    // Text written into the file being read would be read again, without end.
    if (HostSameFile(pass.InHandle, pass.OutHandle)) return FailPass(pass, PassEnd::OpenFailed, OutputIsInput);
    if (!FilterChunks(pass)) return false;
    CloseInput(pass);
    // A file on a network disk may report its last write only here.
    return CloseOutput(pass);
}
