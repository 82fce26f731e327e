! Writes the golden rows of fortio/golden/format_golden.inc: every case is
! run through gfortran's own run time (formatted WRITE to a scratch unit and
! READ from an internal file) and printed as a C++ table row.  The test
! includes the file twice, with FORTIO_GOLDEN_OUTPUT or FORTIO_GOLDEN_INPUT
! defined.
!   gfortran -O0 -o gen_golden gen_golden.f90 && ./gen_golden > format_golden.inc
! Not part of the build: gfortran is only the reference.
module golden
  use, intrinsic :: ieee_arithmetic
  implicit none
  integer, parameter :: dp = kind(1d0), sp = kind(1.0), i8 = selected_int_kind(18)
  integer, parameter :: u = 10
  character(len=4000) :: items
contains

  function esc(s) result(r)
    character(len=*), intent(in) :: s
    character(len=:), allocatable :: r
    integer :: k
    r = ''
    do k = 1, len(s)
      if (s(k:k) == '"' .or. s(k:k) == '\') then
        r = r // '\' // s(k:k)
      else
        r = r // s(k:k)
      end if
    end do
  end function

  function dstr(x) result(r)
    real(dp), intent(in) :: x
    character(len=:), allocatable :: r
    character(len=40) :: b
    if (ieee_is_nan(x)) then
      r = 'D(kNaN)'
    else if (.not. ieee_is_finite(x)) then
      if (x > 0) then
        r = 'D(kInf)'
      else
        r = 'D(-kInf)'
      end if
    else
      write(b, '(ES26.17E3)') x
      r = 'D(' // trim(adjustl(b)) // ')'
    end if
  end function

  function sstr(x) result(r)
    real(sp), intent(in) :: x
    character(len=:), allocatable :: r
    character(len=40) :: b
    write(b, '(ES16.8E2)') x
    r = 'S(' // trim(adjustl(b)) // 'f)'
  end function

  function istr(i) result(r)
    integer(i8), intent(in) :: i
    character(len=:), allocatable :: r
    character(len=40) :: b
    if (i == -huge(i) - 1) then
      r = 'I(-9223372036854775807LL - 1)'
    else
      write(b, '(I0)') i
      r = 'I(' // trim(b) // ')'
    end if
  end function

  subroutine add(s)
    character(len=*), intent(in) :: s
    if (len_trim(items) == 0) then
      items = s
    else
      items = trim(items) // ', ' // s
    end if
  end subroutine

  subroutine start()
    items = ''
    open(u, status='scratch', form='formatted', action='readwrite')
  end subroutine

  ! Reads back the scratch unit and prints the row.
  subroutine finish(fmt)
    character(len=*), intent(in) :: fmt
    character(len=1000) :: line
    character(len=:), allocatable :: got
    integer :: n, ios
    rewind(u)
    got = ''
    do
      read(u, '(A)', advance='no', size=n, iostat=ios) line
      if (ios /= 0 .and. .not. is_iostat_eor(ios)) exit
      got = got // line(1:n) // '\n'
    end do
    close(u)
    write(*, '(A)') '    {"' // esc(fmt) // '", {' // trim(items) // '}, "' // esc_keep_nl(got) // '"},'
  end subroutine

  function esc_keep_nl(s) result(r)
    character(len=*), intent(in) :: s
    character(len=:), allocatable :: r
    integer :: k
    r = ''
    k = 1
    do while (k <= len(s))
      if (k < len(s) .and. s(k:k+1) == '\n') then
        r = r // '\n'
        k = k + 2
      else
        r = r // esc(s(k:k))
        k = k + 1
      end if
    end do
  end function

  subroutine cd(fmt, x)
    character(len=*), intent(in) :: fmt
    real(dp), intent(in) :: x(:)
    integer :: k
    call start()
    do k = 1, size(x)
      call add(dstr(x(k)))
    end do
    write(u, fmt) x
    call finish(fmt)
  end subroutine

  subroutine cs(fmt, x)
    character(len=*), intent(in) :: fmt
    real(sp), intent(in) :: x(:)
    integer :: k
    call start()
    do k = 1, size(x)
      call add(sstr(x(k)))
    end do
    write(u, fmt) x
    call finish(fmt)
  end subroutine

  subroutine ci(fmt, i)
    character(len=*), intent(in) :: fmt
    integer(i8), intent(in) :: i(:)
    integer :: k
    call start()
    do k = 1, size(i)
      call add(istr(i(k)))
    end do
    write(u, fmt) i
    call finish(fmt)
  end subroutine

  subroutine ct(fmt, t)
    character(len=*), intent(in) :: fmt, t(:)
    integer :: k
    call start()
    do k = 1, size(t)
      call add('T("' // esc(trim(t(k))) // '")')
    end do
    write(u, fmt) (trim(t(k)), k = 1, size(t))
    call finish(fmt)
  end subroutine

  subroutine c0(fmt)
    character(len=*), intent(in) :: fmt
    call start()
    write(u, fmt)
    call finish(fmt)
  end subroutine

  ! One integer, then reals.
  subroutine cid(fmt, i, x)
    character(len=*), intent(in) :: fmt
    integer(i8), intent(in) :: i
    real(dp), intent(in) :: x(:)
    integer :: k
    call start()
    call add(istr(i))
    do k = 1, size(x)
      call add(dstr(x(k)))
    end do
    write(u, fmt) i, x
    call finish(fmt)
  end subroutine

  ! One integer, then single-precision reals.
  subroutine cis(fmt, i, x)
    character(len=*), intent(in) :: fmt
    integer(i8), intent(in) :: i
    real(sp), intent(in) :: x(:)
    integer :: k
    call start()
    call add(istr(i))
    do k = 1, size(x)
      call add(sstr(x(k)))
    end do
    write(u, fmt) i, x
    call finish(fmt)
  end subroutine

  ! A text, then single-precision reals.
  subroutine cts(fmt, t, x)
    character(len=*), intent(in) :: fmt, t
    real(sp), intent(in) :: x(:)
    integer :: k
    call start()
    call add('T("' // esc(t) // '")')
    do k = 1, size(x)
      call add(sstr(x(k)))
    end do
    write(u, fmt) t, x
    call finish(fmt)
  end subroutine

  ! Text, integer, text, integer.
  subroutine ctiti(fmt, t1, i1, t2, i2)
    character(len=*), intent(in) :: fmt, t1, t2
    integer(i8), intent(in) :: i1, i2
    call start()
    call add('T("' // esc(t1) // '")')
    call add(istr(i1))
    call add('T("' // esc(t2) // '")')
    call add(istr(i2))
    write(u, fmt) t1, i1, t2, i2
    call finish(fmt)
  end subroutine

  ! ---------------------------------------------------------------- input
  subroutine rd(fmt, field)
    character(len=*), intent(in) :: fmt, field
    real(dp) :: x
    integer :: ios
    x = -7777d0
    read(field, fmt, iostat=ios) x
    if (ios /= 0) then
      write(*, '(A)') '    {"' // esc(fmt) // '", "' // esc(field) // '", kBad},'
    else
      write(*, '(A)') '    {"' // esc(fmt) // '", "' // esc(field) // '", ' // dstr(x) // '},'
    end if
  end subroutine

  subroutine rs(fmt, field)
    character(len=*), intent(in) :: fmt, field
    real(sp) :: x
    integer :: ios
    x = -7777.0
    read(field, fmt, iostat=ios) x
    if (ios /= 0) then
      write(*, '(A)') '    {"' // esc(fmt) // '", "' // esc(field) // '", kBad},'
    else
      write(*, '(A)') '    {"' // esc(fmt) // '", "' // esc(field) // '", ' // sstr(x) // '},'
    end if
  end subroutine

  subroutine ri(fmt, field)
    character(len=*), intent(in) :: fmt, field
    integer :: i, ios
    i = -7777
    read(field, fmt, iostat=ios) i
    if (ios /= 0) then
      write(*, '(A)') '    {"' // esc(fmt) // '", "' // esc(field) // '", kBad},'
    else
      write(*, '(A)') '    {"' // esc(fmt) // '", "' // esc(field) // '", ' // istr(int(i, i8)) // '},'
    end if
  end subroutine

  subroutine ra(fmt, field)
    character(len=*), intent(in) :: fmt, field
    character(len=5) :: c
    read(field, fmt) c
    write(*, '(A)') '    {"' // esc(fmt) // '", "' // esc(field) // '", T("' // esc(c) // '")},'
  end subroutine
end module golden

program gen_golden
  use golden
  implicit none
  real(dp) :: nan, inf
  nan = ieee_value(1d0, ieee_quiet_nan)
  inf = ieee_value(1d0, ieee_positive_inf)

  write(*, '(A)') '// Generated by fortio/golden/gen_golden.f90 with gfortran; do not edit.'
  write(*, '(A)') '#if defined(FORTIO_GOLDEN_OUTPUT)'

  ! Examples of the issue.
  call cd('(E14.7)', [-5d-7])
  call cd('(G10.4)', [123.456d0])
  call cd('(F5.3)', [-0.5d0])
  call cd('(F5.2)', [123.4d0])
  call cd('(1PE12.4)', [1.234d-6])
  call cd('(5E14.6)', [1d0, 2d0, 3d0, 4d0, 5d0, 6d0, 7d0])
  ! Fw.d: exact ties, leading zero, signs, widths.
  call cd('(F5.2)', [0.125d0])
  call cd('(F5.2)', [0.375d0])
  call cd('(F5.1)', [0.25d0])
  call cd('(F6.0)', [2.5d0])
  call cd('(F6.0)', [3.5d0])
  call cd('(F9.4)', [-12.34565d0])
  call cd('(F5.2)', [-0.001d0])
  call cd('(F5.2)', [-0d0])
  call cd('(F5.2)', [0d0])
  call cd('(F4.2)', [0.5d0])
  call cd('(F4.2)', [-0.5d0])
  call cd('(F3.2)', [-0.5d0])
  call cd('(F2.0)', [0.4d0])
  call cd('(F2.0)', [-0.4d0])
  call cd('(F1.0)', [0.4d0])
  call cd('(F0.3)', [0.5d0])
  call cd('(F0.3)', [-1234.5678d0])
  call cd('(F12.3)', [1d10])
  call cd('(F40.30)', [0.1d0])
  call cd('(F8.3)', [999.9995d0])
  call cd('(F8.3)', [9999.9996d0])
  call cs('(F10.4)', [0.1, 1.1, 293.15])
  call cs('(F15.10)', [0.1])
  call cs('(3F8.3)', [1.0, -2.5, 1234.5678])
  ! Ew.d, Ew.dEe, Dw.d, ESw.d.
  call cd('(E10.3)', [0d0])
  call cd('(E10.3)', [-0d0])
  call cd('(E8.2)', [0.12d0])
  call cd('(E8.2)', [-0.12d0])
  call cd('(E9.2)', [-0.12d0])
  call cd('(E15.7)', [-1d-120])
  call cd('(E15.7)', [1d300])
  call cd('(E12.4)', [2.2250738585072014d-318])
  call cd('(E11.3)', [9.9995d0])
  call cd('(E11.3)', [9.9996d0])
  call cd('(E12.4E3)', [1.5d-120])
  call cd('(E12.4E1)', [1.5d-12])
  call cd('(E9.3E2)', [1d-5])
  call cd('(E10.2E4)', [1d-5])
  call cd('(D12.4)', [1.5d-12])
  call cd('(ES12.4)', [1.5d-12])
  call cd('(ES10.3)', [0d0])
  call cd('(ES10.3E1)', [5d3])
  call cs('(E16.9)', [0.1])
  call cs('(E14.7)', [1.234567])
  call cs('(E10.3)', [3.4028235e38])
  ! Scale factors: carry-over, F and G, reversion.
  call cd('(2P,E12.4)', [1.5d0])
  call cd('(-1P,E12.4)', [1.5d0])
  call cd('(1P,E10.0)', [1.5d0])
  call cd('(1P,E10.3)', [0d0])
  call cd('(1P,E12.4,E12.4)', [1.5d0, -2.5d-3])
  call cd('(1P,E12.4,G12.4,0P,E12.4)', [1.5d0, 1.5d0, 1.5d0])
  call cd('(1P,G12.4)', [1.5d10])
  call cd('(E10.2,1PE10.2)', [1.5d0, 2.5d0, 3.5d0, 4.5d0])
  call cts('(A10,3(1P,E10.2))', 'title', [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0])
  call cts('(A10,250(1P,E10.2))', 'Lysozyme case', [1.9e-7, 3.5e-3, 2.62e-8, 14300.0])
  ! Gw.d.
  call cd('(G10.3)', [0d0])
  call cd('(G10.3)', [-0d0])
  call cd('(G10.3)', [0.01d0])
  call cd('(G10.3)', [999.6d0])
  call cd('(G10.3)', [0.09996d0])
  call cd('(G10.3)', [0.1d0])
  call cd('(G10.3)', [1d-5])
  call cd('(G10.3)', [123456d0])
  call cd('(G10.1)', [9.5d0])
  call cd('(G10.1)', [0.25d0])
  call cd('(G10.3E3)', [5d0])
  call cd('(G10.3E3)', [5d10])
  call cd('(1P,G10.3)', [0d0])
  call cd('(1P,G12.3)', [0.01d0])
  call cd('(2P,G12.3)', [0.01d0])
  call cd('(G12.5)', [99999.5d0])
  call cd('(G12.5)', [99999.4d0])
  call cd('(G12.5)', [0.099999995d0])
  call cd('(G5.1)', [1d0])
  call cd('(G6.1)', [1d0])
  call cs('(G11.3)', [293.15])
  call cs('(G14.6)', [0.1, 6.02e23])
  ! Gw.d bounds 10**s * (1 - 0.5 * 10**-d), formed in the item's precision:
  ! a value equal to a bound in that precision takes the upper range.
  call cs('(G7.1)', [0.095, 0.95])
  call cd('(G8.1)', [0.95d0, -0.95d0])
  call cs('(1P,G10.1)', [0.095])
  call cd('(G10.2)', [0.995d0, 9.95d0])
  call cs('(G10.2)', [9.95])
  call cs('(G11.3)', [0.9995, 9.995, 99.95])
  call cd('(G12.4)', [9.9995d0])
  call cs('(G12.5)', [999.995])
  call cs('(G14.6)', [0.09999995])
  call cd('(G14.6)', [99.99995d0, 99999.95d0])
  call cd('(1P,G10.0)', [1.5d0])
  ! Iw, Iw.m.
  call ci('(I5.3)', [7_i8])
  call ci('(I5.3)', [-7_i8])
  call ci('(I3)', [1234_i8])
  call ci('(I0)', [1234_i8])
  call ci('(I0)', [-123_i8])
  call ci('(I0.5)', [-123_i8])
  call ci('(I5.0)', [0_i8])
  call ci('(I1)', [0_i8])
  call ci('(I3)', [0_i8])
  call ci('(I5)', [-2147483648_i8])
  call ci('(I25)', [-huge(1_i8) - 1])
  call ci('(I3)', [-12_i8])
  call ci('(I2)', [-1_i8])
  call ci('(I1)', [-1_i8])
  call ci('(SP,I4,SS,I4)', [5_i8, 5_i8])
  call ci('(3I4)', [1_i8, 22_i8, 333_i8, 4444_i8, 55555_i8])
  ! Aw, A.
  call ct('(A3)', [character(len=6) :: 'abcdef'])
  call ct('(A8,"|")', [character(len=3) :: 'abc'])
  call ct('(A,A)', [character(len=3) :: 'xyz', 'uv'])
  ! X and T editing.
  call ctiti('(A,I5,5X,A,I2)', '[', 12_i8, ']', 3_i8)
  call ci('(I5,5X)', [12_i8])
  call ct('(A,T20,A,TL5,A)', [character(len=3) :: 'ab', 'abc', 'XY'])
  call ct('(A,T1,A)', [character(len=6) :: 'abcdef', 'XY'])
  call ct('(A,TR3,A)', [character(len=2) :: 'ab', 'cd'])
  call ct('(A,TL10,A)', [character(len=2) :: 'ab', 'cd'])
  call ct('(T5,A)', [character(len=2) :: 'ab'])
  call ct('(A,2X)', [character(len=2) :: 'ab'])
  ! The list runs out: output stops at the next data edit descriptor.
  call cid('(1X,I3,2(F6.2,I2),/)', 1_i8, [2d0])
  call ci('("x=",I3," y=",I3," z=",I3)', [1_i8])
  call ci('(I3,/,I3)', [1_i8])
  call ci('(I3,/)', [1_i8])
  call ci('(I3,2(" g",I2," h"))', [1_i8, 2_i8, 3_i8, 4_i8, 5_i8, 6_i8])
  call ci('(I3,:,"x",I3)', [1_i8])
  call ci('(I3,"y",:,"x",I3)', [1_i8])
  ! No list items: the texts are written.
  call c0('("a",/,"b")')
  call c0('(/)')
  call c0('(2X)')
  call c0('(1X,77("*"),/)')
  call c0('(3HABC)')
  call c0('(''it''''s'',1X,"say ""hi""")')
  ! Infinity and NaN.
  call cd('(F10.3)', [nan])
  call cd('(F10.3)', [-inf])
  call cd('(F8.3)', [-inf])
  call cd('(F3.3)', [inf])
  call cd('(F2.3)', [inf])
  call cd('(E12.4)', [inf])
  call cd('(G12.4)', [-inf])
  call cd('(SP,F3.1)', [inf])
  call cd('(SP,F4.1)', [inf])
  call cd('(F7.1)', [inf])
  call cd('(F8.1)', [inf])
  call cd('(F8.1)', [-inf])
  call cd('(SP,F8.1)', [inf])
  call cd('(SP,F9.1)', [inf])
  ! Layouts of zorfatom.
  call cid('(1X,I5,3F9.4,3X,F9.4)', 1_i8, [12.345d0, -3.2d0, 0.5d0, 1.8d0])
  call cs("('   Translational diffusion coefficient:',1P,E11.3,' cm2/s',/)", [1.234e-7])
  call cis("(' Number of beads:',I5,'  Unit of length=',1P,E9.2,/," // &
           "' Write coordinates and radii of first and last beads:')", 1001_i8, [1e-8])
  call cis('(1X,I2,2X,7(1P,E10.2))', 3_i8, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0])
  call cs('(4X,10F9.3)', [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0])
  call cis('(10X,I1,6X,1P,E10.3,9X,3(0P,F9.4))', 1_i8, [2.5e9, 0.1, -0.5, 0.8660254])
  write(*, '(A)') '#elif defined(FORTIO_GOLDEN_INPUT)'
  call rd('(F8.4)', '     293')
  call rd('(F8.4)', '      -1')
  call rd('(F8.4)', '293.15  ')
  call rd('(F8.4)', ' 1.5E3  ')
  call rd('(F8.4)', ' 1.5D3')
  call rd('(F8.4)', '1.5+3')
  call rd('(F8.4)', '1.5-3')
  call rd('(F8.4)', '1 5 . 2 ')
  call rd('(F8.4)', '        ')
  call rd('(F8.4)', '')
  call rd('(F8.4)', '1.5e+ 2 ')
  call rd('(F8.4)', '  .5    ')
  call rd('(F8.4)', '5.      ')
  call rd('(F8.4)', '+       ')
  call rd('(F8.4)', '-1.     ')
  call rd('(F8.4)', '1.5E    ')
  call rd('(F8.4)', '1.5 q   ')
  call rd('(F8.4)', 'abc     ')
  call rd('(F8.4)', '12345678999')
  call rd('(F8.4)', '0.000001')
  call rd('(E10.3)', '1234')
  call rd('(E10.3)', '1234E2')
  call rd('(G10.3)', '123.456')
  call rd('(G10.3)', '12345')
  call rd('(G10.3)', '1e-5')
  call rd('(G11.0)', '5')
  call rd('(G11.0)', '    6.72')
  call rd('(G11.0)', '2.0e7')
  call rd('(F20.0)', '0.1000000000000000055511151231257827')
  call rd('(F30.0)', '2.47032822920623272088e-324')
  call rd('(1P,F8.4)', ' 1.5')
  call rd('(1P,F8.4)', ' 1.5E1')
  call rd('(-1P,F8.0)', ' 15')
  call rd('(2X,F4.1)', 'xx12.5')
  call rd('(F4.1,F4.1)', '1.5 2')
  call rs('(F8.4)', '0.1')
  call rs('(F8.4)', '     293')
  call rs('(F12.0)', '16777217')
  call rs('(F20.0)', '1.00000005960464478')
  call rs('(F20.0)', '1.0000000596046448')
  call rs('(F30.0)', '1.00000005960464477539062501')
  call rs('(F12.0)', '3.4028235E38')
  call rs('(G11.0)', '1.0e-50')
  call ri('(I7)', '     12')
  call ri('(I7)', '  1 2  ')
  call ri('(I7)', '  -  3 ')
  call ri('(I7)', '       ')
  call ri('(I7)', '')
  call ri('(I7)', '-0')
  call ri('(I7)', '+')
  call ri('(I7)', '1.5')
  call ri('(I7)', '12a')
  call ri('(I12)', '99999999999')
  call ri('(I12)', '-2147483648')
  call ri('(I1)', '37')
  call ri('(BZ,I5)', '1 2  ')
  ! A record shorter than the field: the padding is no part of the field.
  call rd('(BZ,F10.2)', '15')
  call rd('(BZ,F10.2)', '1.5E2')
  call rd('(BZ,F10.2)', '1 2 3')
  call rd('(BZ,F10.2)', ' - 1 5')
  call rd('(BZ,F10.2)', '-')
  call ri('(BZ,I10)', '12')
  call ri('(BZ,I10)', '+')
  call ri('(BZ,I5)', ' -1 2')
  call ra('(A3)', 'abcdefgh')
  call ra('(A7)', 'abcdefgh')
  call ra('(A)', 'abc')
  call ra('(A)', 'abcdefgh')
  call ra('(A5)', 'ab')
  call ra('(A10)', 'abc')
  call ra('(A10)', 'abcdefg')
  call ra('(2X,A10)', 'abcdefg')
  call ra('(9X,A10)', 'abcdefg')
  write(*, '(A)') '#endif'
end program
