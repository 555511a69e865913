#pragma once

// Builds truck file texts line by line, the way the game's files are laid
// out: a label line before every value.

#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace trucktest {

struct TruckText {
  std::string versionLine = "2";
  std::string name = "Test Rig";
  std::string body = "rigbody";
  std::string wheel = "big";
  std::string axle = "axle2.bin";
  std::string shock = "shock2.raw";
  std::string axleBar = "axlebar2.raw";
  std::string axleBarMount = "1.0,-3.0,2.0";
  std::string driveshaftMount = "0,-0.5,1.0";
  // x of wheels 0 to 3, then y, then z.
  std::array<std::string, 12> wheels{"3",    "-3",   "3", "-3", "-1", "-1",
                                     "-1.5", "-1.5", "5", "5",  "-4", "-4"};
  std::string sections;                   // text placed after the twelve number lines
  std::optional<std::string> lastTriple;  // version 3

  std::string text() const {
    std::ostringstream out;
    out << versionLine << "\n" << name << "\n";
    out << "body model\n" << body << "\n";
    out << "wheel model\n" << wheel << "\n";
    if (versionLine.find('.') != std::string::npos || versionLine.find('2') != std::string::npos) {
      out << "axle model\n" << axle << "\n";
      out << "shock texture\n" << shock << "\n";
      out << "axle bar texture\n" << axleBar << "\n";
      out << "axle bar mount\n" << axleBarMount << "\n";
      out << "driveshaft mount\n" << driveshaftMount << "\n";
    }
    const char* axes = "xyz";
    for (int i = 0; i < 12; ++i)
      out << "wheel " << i % 4 << " " << axes[i / 4] << "\n" << wheels[i] << "\n";
    for (int i = 0; i < 12; ++i) out << "setting " << i << "\n1.5,2.5,3.5\n";
    out << sections;
    if (lastTriple) out << "superior axle bar offset\n" << *lastTriple << "\n";
    return out.str();
  }
};

}  // namespace trucktest
