#include "convert/StreamFilter.h"

#include "convert/ConversionRun.h"
#include "fileio/HandleFiles.h"
#include "platform/CommandLine.h"
#include "platform/terminal/Console.h"

TextStreams TextStreamsNamed(int targetIndex, int outputIndex) {
    TextStreams streams;
    streams.In = ArgCount() >= targetIndex && ArgView(targetIndex) == "-";
    streams.Out = ArgCount() == outputIndex ? ArgView(outputIndex) == "-" : streams.In;
    return streams;
}

void FilterChunks() {
    while (PassChunk(ChunkSize, ChunkRead::Once) > 0) {
    }
}

void FilterPass() {
    Run.OutHandle = StandardOutputHandle;
    // Text written into the file being read would be read again, without end.
    if (HandleSameFile(Run.InHandle, Run.OutHandle)) FailPass("Output file open error");
    FilterChunks();
    HandleClose(Run.InHandle);
    Run.InHandle = 0;
    // A file on a network disk may report its last write only here.
    bool closed = HandleClose(Run.OutHandle);
    Run.OutHandle = 0;
    if (!closed) FailPass("Output file write error");
    ConsoleExit(ExitDone);
}
