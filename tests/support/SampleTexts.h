// The texts the runs of the programs are checked against: the banner that
// ends a run on standard output, and one sample in each case mode.
#pragma once

#include <string>

inline const std::string Banner =
    "                         A vQOZomatic release\n\n\n"
    "Anselm Q Dorwick\nQuorvel,ZX\n\n"
    "***********************************************************************\n\n";

inline const std::string Sample = "hello WORLD, don't stop\r\nx-ray 3RD o'NEIL\r\n";
inline const std::string SampleUp = "HELLO WORLD, DON'T STOP\r\nX-RAY 3RD O'NEIL\r\n";
inline const std::string SampleDown = "hello world, don't stop\r\nx-ray 3rd o'neil\r\n";
inline const std::string SampleMixed = "Hello World, Don't Stop\r\nX-Ray 3Rd O'neil\r\n";
