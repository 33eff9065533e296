#pragma once
// The baseline the reader benchmarks compare against: the textbook loop,
// std::getline and one sscanf per data line into ten (.ang) or eleven (.ctf)
// preallocated columns. Both return the number of data lines scanned (at
// most the columns' size).

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace GetlineSscanf
{
struct AngColumns
{
  std::vector<float> f[9];
  std::vector<int> phase;
  explicit AngColumns(size_t points)
  : phase(points)
  {
    for(std::vector<float>& v : f)
    {
      v.resize(points);
    }
  }
};

struct CtfColumns
{
  std::vector<float> f[6];
  std::vector<int> n[5];
  explicit CtfColumns(size_t points)
  {
    for(std::vector<float>& v : f)
    {
      v.resize(points);
    }
    for(std::vector<int>& v : n)
    {
      v.resize(points);
    }
  }
};

// Lines starting with '#' are header lines; every other line is a point.
inline size_t readAng(const std::string& fileName, AngColumns& c)
{
  std::ifstream in(fileName);
  std::string line;
  const size_t points = c.phase.size();
  size_t k = 0;
  while(k < points && std::getline(in, line))
  {
    if(!line.empty() && line[0] == '#')
    {
      continue;
    }
    std::sscanf(line.c_str(), "%f %f %f %f %f %f %f %d %f %f", &c.f[0][k], &c.f[1][k], &c.f[2][k], &c.f[3][k],
                &c.f[4][k], &c.f[5][k], &c.f[6][k], &c.phase[k], &c.f[7][k], &c.f[8][k]);
    ++k;
  }
  return k;
}

// The data start after the column-name line "Phase\tX\tY..."; decimal commas
// become points before the scan.
inline size_t readCtf(const std::string& fileName, CtfColumns& c)
{
  std::ifstream in(fileName);
  std::string line;
  bool data = false;
  const size_t points = c.n[0].size();
  size_t k = 0;
  while(k < points && std::getline(in, line))
  {
    if(!data)
    {
      data = line.rfind("Phase\tX\tY", 0) == 0;
      continue;
    }
    for(char& ch : line)
    {
      ch = ch == ',' ? '.' : ch;
    }
    std::sscanf(line.c_str(), "%d\t%f\t%f\t%d\t%d\t%f\t%f\t%f\t%f\t%d\t%d", &c.n[0][k], &c.f[0][k], &c.f[1][k],
                &c.n[1][k], &c.n[2][k], &c.f[2][k], &c.f[3][k], &c.f[4][k], &c.f[5][k], &c.n[3][k], &c.n[4][k]);
    ++k;
  }
  return k;
}
} // namespace GetlineSscanf
