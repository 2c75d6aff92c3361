/* setup.exe throws no exceptions and its own objects carry no unwind tables;
   the few that the compiler's support library brings would take a section
   (and a 512-byte file block) of their own. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame*) *(.pdata*) *(.xdata*) }
}
INSERT BEFORE .text;
