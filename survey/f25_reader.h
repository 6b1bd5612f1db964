// The metric F25 deflectometer file ("25SI").
//
// Every line is  number { ',' item }:  the first item is the line's number,
// text items are quoted ("..."), numbers may be padded with spaces, and the
// item N0 is an empty value. Lines:
//   5001  first line; its fourth item is the number of header lines H
//         (the file's first H lines, usually 40, are its header)
//   5020  in the header: plate radius (mm), then the X offset (mm) of
//         sensors 1 to 18 (an empty offset: no such sensor)
//   5301, 5302, 5303 inside the header: the file's closing state, skipped
// After the header, per test point:
//   5280  optional GPS: failure cause, UTC seconds, latitude, longitude, height
//   5301  side, numeric flag, station type, station unit (2 m, 3 km,
//         4 km extended, 5 ft, 6 yd, 7 mi), station, lane flags, lane (any
//         text), date, time; starts a new test point
//   5302  conditions, comment (skipped)
//   5303  temperature unit (0 °C, 1 °F), asphalt, surface, air
//   1-999 one line per drop, numbered by drop: peak stress (kPa), then the
//         deflection (µm) of each sensor in the order of 5020; items past the
//         last sensor are ignored
//   5185  a history block: the lines 1001 and up that follow are samples
// Any other line number is skipped. Stations are converted to metres;
// temperatures to °C. Text that is not valid UTF-8 is read as Latin-1.
//   5001,"25SI",1,40,...                    -> header of 40 lines
//   5301,0,1,0,3,  1.250,0,"NA",...         -> station "1250" m, lane "NA"
//   1,  707.2, 512, 430, 388,...            -> drop 1, 707.2 kPa, d(sensor 1) 512 µm
#pragma once

#include <istream>
#include <memory>

#include "survey/record.h"

namespace vardel::survey {

std::unique_ptr<DropReader> MakeF25Reader(
    std::istream &in, std::string head, std::string fileName, ProblemSink onProblem);

} // namespace vardel::survey
