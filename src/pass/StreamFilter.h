// The runs whose text is standard input or standard output: the forms
// with "-" as the target or the output.
#pragma once

struct Pass;

struct TextStreams {
    bool In;   // the target is "-": the text comes from standard input
    bool Out;  // the text goes to standard output
};

// From the parameters alone, before anything is opened: standard output
// takes the text when the output parameter is "-", or when standard input
// does and no output is named. Only exactly "-" counts; "./-" is a file.
TextStreams TextStreamsNamed(int targetIndex, int outputIndex);

// Converts the pass's input into its output as the bytes come: a pipe or
// a terminal gives any number per read, and each is converted and written
// at once. Only the word state runs on from one read to the next, so the
// text comes out the same however it was split. False when the pass failed.
bool FilterChunks(Pass& pass);

// The pass whose output is standard output: no scratch file, no rename;
// the input is read to its end and both streams closed. False when the
// pass failed.
bool FilterPass(Pass& pass);
