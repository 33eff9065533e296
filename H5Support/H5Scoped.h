#pragma once
// Small scoped helpers over the HDF5 C interface:
//  - H5ScopedId owns one open identifier and closes it when it goes out of
//    scope (move-only, so an identifier is never closed twice);
//  - H5ErrorPrintingGuard switches off the automatic error printing of the
//    default error stack and puts the saved handler and client data back when
//    it goes out of scope, on every return path.

#include <hdf5.h>

#include <utility>

namespace Orvex
{

class H5ScopedId
{
public:
  using CloseFunction = herr_t (*)(hid_t);

  H5ScopedId() = default;
  // Takes ownership of id (a negative id owns nothing); close releases it.
  H5ScopedId(hid_t id, CloseFunction closeFunction)
  : m_id(id)
  , m_close(closeFunction)
  {
  }
  ~H5ScopedId()
  {
    // One more try for an identifier whose earlier close failed; then it
    // is left to the close of its file, which closes what is left open.
    close();
    release();
  }

  H5ScopedId(const H5ScopedId&) = delete;
  H5ScopedId& operator=(const H5ScopedId&) = delete;
  H5ScopedId(H5ScopedId&& other) noexcept
  : m_id(other.release())
  , m_close(other.m_close)
  {
  }
  H5ScopedId& operator=(H5ScopedId&& other) noexcept
  {
    if(this != &other)
    {
      close();
      release();
      m_close = other.m_close;
      m_id = other.release();
    }
    return *this;
  }

  hid_t get() const { return m_id; }
  bool valid() const { return m_id >= 0; }

  // Closes the identifier now. Returns the close status, 0 when nothing was
  // owned. When the close fails but HDF5 still holds the identifier, it is
  // kept (valid() stays true), so that it is not forgotten while it is
  // open; otherwise it is given up.
  herr_t close()
  {
    herr_t status = 0;
    if(m_id >= 0 && m_close != nullptr)
    {
      status = m_close(m_id);
      if(status < 0 && H5Iis_valid(m_id) > 0)
      {
        return status;
      }
    }
    m_id = -1;
    return status;
  }

  // Gives up ownership without closing; returns the identifier.
  hid_t release() { return std::exchange(m_id, -1); }

private:
  hid_t m_id = -1;
  CloseFunction m_close = nullptr;
};

class H5ErrorPrintingGuard
{
public:
  H5ErrorPrintingGuard()
  {
    // When the current handler cannot be read, printing is left as it is, so
    // that nothing is lost on restore.
    if(H5Eget_auto2(H5E_DEFAULT, &m_savedFunction, &m_savedClientData) >= 0)
    {
      m_saved = true;
      H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
  }
  ~H5ErrorPrintingGuard()
  {
    if(m_saved)
    {
      H5Eset_auto2(H5E_DEFAULT, m_savedFunction, m_savedClientData);
    }
  }
  H5ErrorPrintingGuard(const H5ErrorPrintingGuard&) = delete;
  H5ErrorPrintingGuard& operator=(const H5ErrorPrintingGuard&) = delete;

private:
  H5E_auto2_t m_savedFunction = nullptr;
  void* m_savedClientData = nullptr;
  bool m_saved = false;
};

} // namespace Orvex
