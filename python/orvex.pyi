"""Type stubs of the orvex module (EBSD scans and .h5ebsd volumes for numpy); help(orvex.read) etc. say more."""
from typing import Any, Dict, List, Literal, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

Orientation = Literal["none", "upper-right", "upper-left", "lower-left", "lower-right"]
Frame = Literal["ang", "ctf"]
HeaderValue = Union[int, float, str]

class ReadError(Exception):
    """A file that the library's reader refused."""
    path: Optional[str]
    code: Optional[int]
    message: str

class ReadWarning(UserWarning):
    """Messages of the reader on a file that it read (such as a truncated file)."""

class Scan:
    """A scan read by orvex.read."""
    @property
    def path(self) -> str: ...
    @property
    def format(self) -> Literal["ang", "ctf"]: ...
    @property
    def grid(self) -> Literal["square", "hexagonal"]: ...
    @property
    def header(self) -> Dict[str, HeaderValue]: ...
    @property
    def phases(self) -> List[Dict[str, Any]]: ...
    @property
    def shape(self) -> Tuple[int, int]: ...
    @property
    def num_points(self) -> int: ...
    @property
    def points_read(self) -> int: ...
    @property
    def columns(self) -> Dict[str, np.ndarray]: ...

def read(path: str, threads: int = 0, orientation: Orientation = "none") -> Scan:
    """Read a TSL .ang or HKL .ctf scan with the library's reader."""

def ipf_colors(
    phi1: npt.ArrayLike,
    Phi: npt.ArrayLike,
    phi2: npt.ArrayLike,
    direction: Sequence[float] = (0.0, 0.0, 1.0),
    frame: Frame = "ang",
    degrees: Optional[bool] = None,
    threads: int = 0,
) -> npt.NDArray[np.uint8]:
    """The inverse pole figure colour of every orientation: uint8, shape phi1.shape + (3,)."""
