"""Type stubs of the orvex module (EBSD scans and .h5ebsd volumes for numpy); help(orvex.read) etc. say more."""
from typing import Any, Dict, List, Literal, Optional, Sequence, Tuple, Union

import os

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

class FileReadError(ReadError, OSError):
    """A path that cannot be read as a file (a folder, a FIFO, no permission); errno and filename say why."""

class FileMissingError(FileReadError, FileNotFoundError):
    """A path where nothing is."""

class ReadWarning(UserWarning):
    """Messages of the reader on a file that it read (such as a truncated file)."""

class Grains:
    """The grains of a scan or a volume (Scan.grains, Volume.grains)."""
    @property
    def ids(self) -> npt.NDArray[np.int32]: ...
    @property
    def kam(self) -> npt.NDArray[np.float32]: ...
    @property
    def grod(self) -> npt.NDArray[np.float32]: ...
    @property
    def table(self) -> Dict[str, Any]: ...
    @property
    def boundaries(self) -> Dict[str, np.ndarray]: ...
    @property
    def boundary_types(self) -> Tuple[str, ...]: ...
    @property
    def summary(self) -> Dict[str, Any]: ...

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
    @property
    def indexed(self) -> npt.NDArray[np.bool_]: ...
    @property
    def phase_laue(self) -> List[int]: ...
    @property
    def messages(self) -> List[Tuple[str, str]]: ...
    def ipf_colors(
        self,
        direction: Sequence[float] = (0.0, 0.0, 1.0),
        cubic: bool = False,
        mask_unindexed: bool = True,
        unindexed_color: Sequence[int] = (0, 0, 0),
        threads: int = 0,
    ) -> npt.NDArray[np.uint8]:
        """The IPF map with the filter's defaults: uint8, shape columns' shape + (3,)."""
    def grains(
        self,
        threshold: float = 10.0,
        min_size: int = 1,
        all_points: bool = False,
        kam_order: int = 1,
        threads: int = 0,
    ) -> Grains:
        """Reconstruct the grains with the library's rule (ids, KAM, GROD, table, boundaries, summary)."""

class Volume:
    """A volume loaded by orvex.read_volume."""
    @property
    def path(self) -> str: ...
    @property
    def format(self) -> Literal["ang", "ctf"]: ...
    @property
    def manufacturer(self) -> str: ...
    @property
    def shape(self) -> Tuple[int, int, int]: ...
    @property
    def z_range(self) -> Tuple[int, int]: ...
    @property
    def resolution(self) -> Tuple[float, float, float]: ...
    @property
    def columns(self) -> Dict[str, np.ndarray]: ...
    @property
    def good_voxels(self) -> Optional[npt.NDArray[np.bool_]]: ...
    @property
    def phases(self) -> List[Dict[str, Any]]: ...
    @property
    def phase_laue(self) -> List[int]: ...
    @property
    def indexed(self) -> npt.NDArray[np.bool_]: ...
    @property
    def messages(self) -> List[Tuple[str, str]]: ...
    def ipf_colors(
        self,
        direction: Sequence[float] = (0.0, 0.0, 1.0),
        cubic: bool = False,
        mask_unindexed: bool = True,
        unindexed_color: Sequence[int] = (0, 0, 0),
        threads: int = 0,
    ) -> npt.NDArray[np.uint8]:
        """The IPF map with the filter's defaults: uint8, shape (z, y, x, 3)."""
    def grains(
        self,
        threshold: float = 10.0,
        min_size: int = 1,
        all_points: bool = False,
        kam_order: int = 1,
        threads: int = 0,
    ) -> Grains:
        """Reconstruct the grains with the library's rule (ids, KAM, GROD, table, boundaries, summary)."""

Filter = Union[str, Tuple[str, str, float]]
StrPath = Union[str, "os.PathLike[str]"]
# A Laue group: its number (1 -1 ... 11 m-3m) or its symbol ("-1" ... "m-3m").
Laue = Union[int, str]

def read(
    path: StrPath,
    threads: int = 0,
    orientation: Orientation = "none",
    hex_as_square: bool = False,
    scan: Optional[str] = None,
) -> Scan:
    """Read a scan (.ang, .ctf, .cpr/.crc, .h5oina, EDAX .h5) with the library's reader."""

def read_volume(
    path: StrPath,
    z_range: Optional[Tuple[int, int]] = None,
    filters: Sequence[Filter] = (),
    columns: Optional[Sequence[str]] = None,
) -> Volume:
    """Load columns of a slice range of an .h5ebsd volume as (z, y, x) arrays."""

def import_scans(
    scans: Sequence[StrPath],
    output: StrPath,
    z_start: int = 0,
    z_resolution: float = 1.0,
    stacking: Literal["low-to-high", "high-to-low"] = "low-to-high",
    rotate_slice: bool = False,
    reorder_array: bool = False,
    align_eulers: bool = False,
    threads: int = 0,
    force: bool = False,
) -> Dict[str, Any]:
    """Build an .h5ebsd volume from a stack of scans, one slice per scan."""

def ipf_colors(
    phi1: npt.ArrayLike,
    Phi: npt.ArrayLike,
    phi2: npt.ArrayLike,
    /,
    laue: Laue = 11,
    direction: Sequence[float] = (0.0, 0.0, 1.0),
    frame: Frame = "ang",
    phase: Optional[npt.ArrayLike] = None,
    phase_laue: Optional[Sequence[int]] = None,
    indexed: Optional[npt.ArrayLike] = None,
    unindexed_color: Sequence[int] = (0, 0, 0),
    degrees: Optional[bool] = None,
    threads: int = 0,
) -> npt.NDArray[np.uint8]:
    """The inverse pole figure colour of every orientation: uint8, shape phi1.shape + (3,)."""

def misorientation(
    euler_a: npt.ArrayLike,
    euler_b: npt.ArrayLike,
    /,
    laue: Union[Laue, npt.ArrayLike],
    degrees: Optional[bool] = None,
    frame: Frame = "ang",
    threads: int = 0,
) -> npt.NDArray[np.float64]:
    """Misorientation angles in degrees of Bunge angle arrays (..., 3) under a Laue group."""

def ipf_key(laue: Laue = 11, size: int = 256) -> npt.NDArray[np.uint8]:
    """The colour key of a Laue group as a (size, size, 3) uint8 picture."""

def write_png(path: StrPath, rgb: npt.NDArray[np.uint8]) -> None:
    """Write an (height, width, 3) uint8 RGB array as a PNG file."""
