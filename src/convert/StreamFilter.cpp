#include "convert/StreamFilter.h"

#include "convert/Pass.h"
#include "fileio/HandleFiles.h"
#include "platform/CommandLine.h"

TextStreams TextStreamsNamed(int targetIndex, int outputIndex) {
    TextStreams streams;
    streams.In = ArgCount() >= targetIndex && ArgView(targetIndex) == "-";
    streams.Out = ArgCount() == outputIndex ? ArgView(outputIndex) == "-" : streams.In;
    return streams;
}

bool FilterChunks(Pass& pass) {
    int count;
    do {
        count = PassChunk(pass, ChunkSize, ChunkRead::Once);
    } while (count > 0);
    return count == 0;
}

bool FilterPass(Pass& pass) {
    pass.OutHandle = StandardOutputHandle;
    // Text written into the file being read would be read again, without end.
    if (HandleSameFile(pass.InHandle, pass.OutHandle)) return FailPass(pass, PassEnd::OpenFailed);
    if (!FilterChunks(pass)) return false;
    CloseInput(pass);
    // A file on a network disk may report its last write only here.
    return CloseOutput(pass);
}
